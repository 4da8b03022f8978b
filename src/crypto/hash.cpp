#include "hash.h"

#include "crypto_error.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <limits>

namespace ombrix::crypto {

std::span<const std::uint8_t> asBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

Hash256 sha256(std::span<const std::uint8_t> data) {
    Hash256 out;
    if (!EVP_Digest(data.data(), data.size(), out.data(), nullptr, EVP_sha256(), nullptr))
        throw CryptoError("SHA-256 failed");
    return out;
}

Hash256 doubleSha256(std::span<const std::uint8_t> data) {
    return sha256(sha256(data));
}

Hash256 taggedHash(std::string_view tag, std::span<const std::uint8_t> data) {
    const Hash256 tagHash = sha256(asBytes(tag));
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    Hash256 out;
    const bool ok = ctx && EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) &&
                    EVP_DigestUpdate(ctx, tagHash.data(), tagHash.size()) &&
                    EVP_DigestUpdate(ctx, tagHash.data(), tagHash.size()) &&
                    EVP_DigestUpdate(ctx, data.data(), data.size()) &&
                    EVP_DigestFinal_ex(ctx, out.data(), nullptr);
    EVP_MD_CTX_free(ctx);
    if (!ok) throw CryptoError("tagged hash failed");
    return out;
}

std::array<std::uint8_t, 20> hash160(std::span<const std::uint8_t> data) {
    const Hash256 inner = sha256(data);
    std::array<std::uint8_t, 20> out;
    if (!EVP_Digest(inner.data(), inner.size(), out.data(), nullptr, EVP_ripemd160(), nullptr))
        throw CryptoError("RIPEMD-160 failed");
    return out;
}

SecureBytes hmacSha512(std::span<const std::uint8_t> key, std::span<const std::uint8_t> data) {
    if (key.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        throw CryptoError("HMAC key too long");
    SecureBytes out(64);
    unsigned int length = 0;
    if (!HMAC(EVP_sha512(), key.data(), static_cast<int>(key.size()), data.data(), data.size(),
              out.data(), &length) ||
        length != out.size())
        throw CryptoError("HMAC-SHA512 failed");
    return out;
}

SecureBytes pbkdf2HmacSha512(std::span<const std::uint8_t> password,
                             std::span<const std::uint8_t> salt, std::uint32_t iterations,
                             std::size_t outputLength) {
    constexpr auto intMax = static_cast<std::size_t>(std::numeric_limits<int>::max());
    if (password.size() > intMax || salt.size() > intMax || outputLength > intMax ||
        iterations == 0 || iterations > static_cast<std::uint32_t>(intMax))
        throw CryptoError("PBKDF2 parameters out of range");
    SecureBytes out(outputLength);
    // A null password pointer with length 0 is fine for OpenSSL; keep it non-null anyway.
    static const char empty = 0;
    const char* pass = password.empty() ? &empty : reinterpret_cast<const char*>(password.data());
    if (!PKCS5_PBKDF2_HMAC(pass, static_cast<int>(password.size()), salt.data(),
                           static_cast<int>(salt.size()), static_cast<int>(iterations),
                           EVP_sha512(), static_cast<int>(outputLength), out.data()))
        throw CryptoError("PBKDF2-HMAC-SHA512 failed");
    return out;
}

SecureBytes randomBytes(std::size_t n) {
    SecureBytes out(n);
    if (n > static_cast<std::size_t>(std::numeric_limits<int>::max()) ||
        (n && RAND_bytes(out.data(), static_cast<int>(n)) != 1))
        throw CryptoError("the random generator failed");
    return out;
}

} // namespace ombrix::crypto
