/*
 * Packs a private key with its version byte and optional compression flag into checksummed Base58
 * text, and unpacks it again. Both directions verify the key against the curve.
 */
#include "wif.h"

#include "base58.h"
#include "crypto_error.h"
#include "secp256k1_context.h"

#include <algorithm>

namespace ombrix::crypto {

std::string encodeWif(std::span<const std::uint8_t> priv32, std::uint8_t version, bool compressed) {
    if (priv32.size() != 32 || !secp256k1_ec_seckey_verify(detail::secpContext(), priv32.data()))
        throw CryptoError("WIF: not a valid secp256k1 private key");
    // The payload holds the plain key, so it sits in a buffer that is wiped on return.
    SecureBytes payload(compressed ? 34 : 33);
    payload[0] = version;
    std::copy(priv32.begin(), priv32.end(), payload.begin() + 1);
    if (compressed) payload[33] = 0x01;
    return base58CheckEncode(payload);
}

std::optional<DecodedWif> decodeWif(std::string_view wif) {
    auto payload = base58CheckDecodeSecret(wif);
    if (!payload) return std::nullopt;
    const bool compressed = payload->size() == 34;
    // Byte 33 is read only when the size is 34; after this test the 32 key bytes are known to be
    // present.
    if (!(payload->size() == 33 || (compressed && (*payload)[33] == 0x01))) return std::nullopt;
    DecodedWif out;
    out.privateKey = SecureBytes(payload->span().subspan(1, 32));
    if (!secp256k1_ec_seckey_verify(detail::secpContext(), out.privateKey.data()))
        return std::nullopt;
    out.version = (*payload)[0];
    out.compressed = compressed;
    return out;
}

} // namespace ombrix::crypto
