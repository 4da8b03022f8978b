/*
 * Derives the taproot output key from a private key or a compressed public key. The private path
 * tweaks the scalar and multiplies the generator once more, while the public path adds the tweak
 * to the point; both hash the same x-only internal key, so a matching pair gives the same output
 * key. The address is the private path's result encoded as witness version 1. Failures throw
 * CryptoError.
 */
#include "taproot.h"

#include "crypto_error.h"
#include "hash.h"
#include "secp256k1_context.h"
#include "secure_bytes.h"
#include "segwit.h"

#include <secp256k1_extrakeys.h>

namespace ombrix::crypto {

namespace {

using detail::secpContext;

std::array<std::uint8_t, 32> tweak(const secp256k1_pubkey& pubkey) {
    const secp256k1_context* ctx = secpContext();
    // x-only view: lift_x(x(P)) always has the even y, whatever the parity of P.
    secp256k1_xonly_pubkey internal;
    std::array<std::uint8_t, 32> internalX;
    if (!secp256k1_xonly_pubkey_from_pubkey(ctx, &internal, nullptr, &pubkey) ||
        !secp256k1_xonly_pubkey_serialize(ctx, internalX.data(), &internal))
        throw CryptoError("taproot: cannot form the internal key");
    const Hash256 t = taggedHash("TapTweak", internalX);
    secp256k1_pubkey output;
    secp256k1_xonly_pubkey outputX;
    std::array<std::uint8_t, 32> out;
    // The steps run in order and stop at the first failure, since each reads what the one before
    // it wrote. The sum is a full point, so it goes through the x-only form again to drop its
    // parity.
    if (!secp256k1_xonly_pubkey_tweak_add(ctx, &output, &internal, t.data()) ||
        !secp256k1_xonly_pubkey_from_pubkey(ctx, &outputX, nullptr, &output) ||
        !secp256k1_xonly_pubkey_serialize(ctx, out.data(), &outputX))
        throw CryptoError("taproot: tweak failed");
    return out;
}

} // namespace

TaprootKey taprootKey(std::span<const std::uint8_t> priv32) {
    const secp256k1_context* ctx = secpContext();
    secp256k1_pubkey pubkey;
    // The length is tested first because the library reads 32 bytes from the pointer regardless of
    // the span's size.
    if (priv32.size() != 32 || !secp256k1_ec_pubkey_create(ctx, &pubkey, priv32.data()))
        throw CryptoError("taproot: not a valid secp256k1 private key");
    TaprootKey key;
    // In and out parameter: the room available on entry, the bytes written on return.
    std::size_t length = key.publicKey.size();
    secp256k1_ec_pubkey_serialize(ctx, key.publicKey.data(), &length, &pubkey,
                                  SECP256K1_EC_COMPRESSED);
    secp256k1_xonly_pubkey internal;
    int odd = 0;
    std::array<std::uint8_t, 32> internalX;
    if (!secp256k1_xonly_pubkey_from_pubkey(ctx, &internal, &odd, &pubkey) ||
        !secp256k1_xonly_pubkey_serialize(ctx, internalX.data(), &internal))
        throw CryptoError("taproot: cannot form the internal key");
    // Q = lift_x(x(P)) + t·G = (±priv + t)·G: a multiplication by the generator, cheaper than
    // adding t·G to the point.
    SecureBytes tweaked(priv32);
    const Hash256 t = taggedHash("TapTweak", internalX);
    secp256k1_pubkey output;
    secp256k1_xonly_pubkey outputX;
    // P and -P share one x, and the internal key stands for the one with even y. When P has odd y
    // its private key is negated first; otherwise the tweak would be added to the wrong point and
    // the result would differ from tweak().
    if ((odd && !secp256k1_ec_seckey_negate(ctx, tweaked.data())) ||
        !secp256k1_ec_seckey_tweak_add(ctx, tweaked.data(), t.data()) ||
        !secp256k1_ec_pubkey_create(ctx, &output, tweaked.data()) ||
        !secp256k1_xonly_pubkey_from_pubkey(ctx, &outputX, nullptr, &output) ||
        !secp256k1_xonly_pubkey_serialize(ctx, key.outputKey.data(), &outputX))
        throw CryptoError("taproot: tweak failed");
    return key;
}

std::array<std::uint8_t, 32> taprootOutputKey(std::span<const std::uint8_t> priv32) {
    return taprootKey(priv32).outputKey;
}

std::array<std::uint8_t, 32> taprootOutputKeyFromPublicKey(std::span<const std::uint8_t> pub33) {
    secp256k1_pubkey pubkey;
    // The length comes first so that an empty span is never indexed.
    if (pub33.size() != 33 || (pub33[0] != 0x02 && pub33[0] != 0x03) ||
        !secp256k1_ec_pubkey_parse(secpContext(), &pubkey, pub33.data(), pub33.size()))
        throw CryptoError("taproot: not a compressed secp256k1 public key");
    return tweak(pubkey);
}

std::string taprootAddress(std::span<const std::uint8_t> priv32, std::string_view hrp) {
    return encodeSegwitAddress(hrp, 1, taprootOutputKey(priv32));
}

} // namespace ombrix::crypto
