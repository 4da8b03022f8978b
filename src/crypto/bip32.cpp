/*
 * Derives BIP-32 private keys from a seed and writes them as Base58Check text in private or public
 * form. Each step from parent to child runs through deriveChildImpl(): an HMAC keyed with the
 * parent's chain code gives 64 bytes, of which the left half is added to the parent key and the
 * right half becomes the child's chain code. deriveChild(), deriveChildren() and derivePath()
 * differ mainly in how they obtain the parent fingerprint. Bad input and invalid keys end in a
 * CryptoError.
 */
#include "bip32.h"

#include "base58.h"
#include "crypto_error.h"
#include "hash.h"
#include "secp256k1_context.h"

#include <algorithm>
#include <charconv>

namespace ombrix::crypto {

namespace {

using detail::secpContext;

// Big-endian, as BIP-32 requires both in the HMAC input and in the serialised key: 0x80000054
// becomes 80 00 00 54.
void putU32(std::uint8_t* out, std::uint32_t v) {
    out[0] = static_cast<std::uint8_t>(v >> 24);
    out[1] = static_cast<std::uint8_t>(v >> 16);
    out[2] = static_cast<std::uint8_t>(v >> 8);
    out[3] = static_cast<std::uint8_t>(v);
}

// The secp256k1 calls take bare pointers and read 32 bytes without knowing the length, and
// serialize() copies into fixed offsets, so the sizes are checked before either.
void requireKey(const ExtendedKey& key) {
    if (key.privateKey.size() != 32 || key.chainCode.size() != 32)
        throw CryptoError("BIP-32: extended key needs a 32-byte key and chain code");
}

std::uint32_t fingerprintOf(const std::array<std::uint8_t, 33>& pub) {
    const auto id = hash160(pub);
    // Widened before shifting: a plain uint8_t would be promoted to int, and a shift by 24 could
    // reach the sign bit.
    return std::uint32_t{id[0]} << 24 | std::uint32_t{id[1]} << 16 | std::uint32_t{id[2]} << 8 |
           std::uint32_t{id[3]};
}

// 78-byte serialisation with the key field (33 bytes) supplied by the caller.
std::string serialize(const ExtendedKey& key, std::uint32_t version,
                      std::span<const std::uint8_t> keyField) {
    // Offsets: version 0, depth 4, parent fingerprint 5, child number 9, chain code 13, key field
    // 45 to 77.
    SecureBytes data(78);
    putU32(data.data(), version);
    data[4] = key.depth;
    putU32(data.data() + 5, key.parentFingerprint);
    putU32(data.data() + 9, key.childNumber);
    std::copy(key.chainCode.begin(), key.chainCode.end(), data.begin() + 13);
    std::copy(keyField.begin(), keyField.end(), data.begin() + 45);
    return base58CheckEncode(data);
}

} // namespace

ExtendedKey masterKeyFromSeed(std::span<const std::uint8_t> seed) {
    if (seed.size() < 16 || seed.size() > 64)
        throw CryptoError("BIP-32: seed must be 16 to 64 bytes");
    // The HMAC key is fixed by BIP-32; any other text would give different keys for the same seed.
    const SecureBytes i = hmacSha512(asBytes("Bitcoin seed"), seed);
    ExtendedKey master;
    master.privateKey = SecureBytes(i.span().first(32));
    master.chainCode = SecureBytes(i.span().subspan(32));
    if (!secp256k1_ec_seckey_verify(secpContext(), master.privateKey.data()))
        throw CryptoError("BIP-32: master key is zero or not below the curve order");
    return master;
}

std::array<std::uint8_t, 33> compressedPublicKey(std::span<const std::uint8_t> priv32) {
    secp256k1_pubkey pubkey;
    // Creation fails for zero and for values not below the curve order, so such keys end here too.
    if (priv32.size() != 32 || !secp256k1_ec_pubkey_create(secpContext(), &pubkey, priv32.data()))
        throw CryptoError("not a valid secp256k1 private key");
    std::array<std::uint8_t, 33> out;
    std::size_t length = out.size();
    secp256k1_ec_pubkey_serialize(secpContext(), out.data(), &length, &pubkey,
                                  SECP256K1_EC_COMPRESSED);
    return out;
}

std::uint32_t keyFingerprint(std::span<const std::uint8_t> priv32) {
    return fingerprintOf(compressedPublicKey(priv32));
}

namespace {

// The parent fingerprint costs a point multiplication on hardened steps; derivePath only asks
// for it on the node it returns. knownParentPub, when given, is the parent's public key.
ExtendedKey deriveChildImpl(const ExtendedKey& parent, std::uint32_t index, bool withFingerprint,
                            const std::array<std::uint8_t, 33>* knownParentPub = nullptr) {
    requireKey(parent);
    // Depth is a single byte: a child of depth 255 would wrap to 0 and look like a master key.
    if (parent.depth == 0xff) throw CryptoError("BIP-32: depth limit reached");
    const bool hardened = index >= kHardenedIndex;
    std::array<std::uint8_t, 33> parentPub{};
    if (knownParentPub)
        parentPub = *knownParentPub;
    else if (!hardened || withFingerprint)
        parentPub = compressedPublicKey(parent.privateKey);
    // 33 bytes of key data and a 4-byte index. A hardened child hashes a zero byte and the private
    // key, so it cannot be derived from public data; a normal child hashes the parent's public
    // key.
    SecureBytes data(37);
    if (hardened) {
        data[0] = 0;
        std::copy(parent.privateKey.begin(), parent.privateKey.end(), data.begin() + 1);
    } else {
        std::copy(parentPub.begin(), parentPub.end(), data.begin());
    }
    putU32(data.data() + 33, index);
    const SecureBytes i = hmacSha512(parent.chainCode, data);

    ExtendedKey child;
    // Starts as a copy of the parent key; the tweak then adds the first 32 bytes of i in place,
    // modulo the curve order.
    child.privateKey = parent.privateKey;
    // Fails when I_L >= n or the sum is zero: BIP-32's invalid child.
    if (!secp256k1_ec_seckey_tweak_add(secpContext(), child.privateKey.data(), i.data()))
        throw CryptoError("BIP-32: invalid child key at index " + std::to_string(index));
    child.chainCode = SecureBytes(i.span().subspan(32));
    child.depth = static_cast<std::uint8_t>(parent.depth + 1);
    // Without the flag, parentPub may still be all zeros, so the field is set to 0 and not to a
    // hash of that.
    child.parentFingerprint = withFingerprint ? fingerprintOf(parentPub) : 0;
    child.childNumber = index;
    return child;
}

} // namespace

ExtendedKey deriveChild(const ExtendedKey& parent, std::uint32_t index) {
    return deriveChildImpl(parent, index, true);
}

std::vector<ExtendedKey> deriveChildren(const ExtendedKey& parent,
                                        std::span<const std::uint32_t> indices) {
    requireKey(parent);
    // Computed once for all children, then handed to each step; the fingerprint is filled in
    // afterwards for the same reason. One hardened index makes the whole call throw.
    const std::array<std::uint8_t, 33> parentPub = compressedPublicKey(parent.privateKey);
    const std::uint32_t parentFingerprint = fingerprintOf(parentPub);
    std::vector<ExtendedKey> children;
    children.reserve(indices.size());
    for (const std::uint32_t index : indices) {
        if (index >= kHardenedIndex)
            throw CryptoError("BIP-32: deriveChildren takes non-hardened indices");
        children.push_back(deriveChildImpl(parent, index, false, &parentPub));
        children.back().parentFingerprint = parentFingerprint;
    }
    return children;
}

ExtendedKey derivePath(const ExtendedKey& master, std::string_view path) {
    requireKey(master);
    if (path.empty() || path[0] != 'm' || (path.size() > 1 && path[1] != '/'))
        throw CryptoError("BIP-32: a path starts with \"m/\"");
    // A bare "m" skips the loop and returns the master key itself.
    ExtendedKey key = master;
    std::size_t pos = 1;
    while (pos < path.size()) {
        ++pos; // the '/'
        const std::size_t end = std::min(path.find('/', pos), path.size());
        // In "m/84'/0" the first step is "84'", which becomes index 84 with the hardened bit set,
        // and the second is "0". A trailing slash leaves an empty step, which is refused below.
        std::string_view step = path.substr(pos, end - pos);
        bool hardened = false;
        if (!step.empty() && (step.back() == '\'' || step.back() == 'h' || step.back() == 'H')) {
            hardened = true;
            step.remove_suffix(1);
        }
        std::uint32_t index = 0;
        // For an unsigned target from_chars accepts no sign and reports overflow through ec; ptr
        // shows whether characters were left over. Indices from kHardenedIndex up are refused, so
        // hardening can only be asked for with a marker.
        const auto [ptr, ec] = std::from_chars(step.data(), step.data() + step.size(), index);
        if (step.empty() || ec != std::errc() || ptr != step.data() + step.size() ||
            index >= kHardenedIndex)
            throw CryptoError("BIP-32: malformed path step \"" + std::string(step) + "\"");
        pos = end;
        // Only the last step asks for the fingerprint; the nodes in between carry 0 and are
        // discarded.
        key = deriveChildImpl(key, hardened ? index | kHardenedIndex : index, pos == path.size());
    }
    return key;
}

std::string serializeXprv(const ExtendedKey& key, std::uint32_t version) {
    requireKey(key);
    // The private key fills bytes 1 to 32; byte 0 is the zero prefix BIP-32 puts before a private
    // key and is not written here.
    SecureBytes field(33);
    std::copy(key.privateKey.begin(), key.privateKey.end(), field.begin() + 1);
    return serialize(key, version, field);
}

std::string serializeXpub(const ExtendedKey& key, std::uint32_t version) {
    requireKey(key);
    // The public key is computed from the private one, so this export also needs an ExtendedKey
    // that holds a valid private key.
    return serialize(key, version, compressedPublicKey(key.privateKey));
}

} // namespace ombrix::crypto
