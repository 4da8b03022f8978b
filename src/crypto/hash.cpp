/*
 * Wraps OpenSSL's digests, HMAC, PBKDF2 and random generator in span-based functions that turn a
 * failed call into CryptoError. Digest handles and a prepared HMAC context are created on first
 * use in function-local statics, whose initialisation C++ makes thread-safe, and later calls share
 * them. Working state is made per call, so nothing hashed by one caller reaches another. MAC,
 * PBKDF2 and random output comes back in SecureBytes, plain digests in arrays.
 */
#include "hash.h"

#include "crypto_error.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <limits>
#include <memory>

namespace ombrix::crypto {

// The span points into the text, so the characters must outlive it.
std::span<const std::uint8_t> asBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

namespace {

// A digest fetched once: EVP_sha256() and the like are looked up in the provider on every use,
// which costs more than hashing a short message. Falls back to the lookup when the fetch fails.
const EVP_MD* fetchedDigest(const char* name, const EVP_MD* fallback) {
    // Not freed: the callers keep the handle in a static for the life of the process.
    EVP_MD* md = EVP_MD_fetch(nullptr, name, nullptr);
    return md ? md : fallback;
}

const EVP_MD* sha256Digest() {
    static const EVP_MD* const md = fetchedDigest("SHA256", EVP_sha256());
    return md;
}

const EVP_MD* sha512Digest() {
    static const EVP_MD* const md = fetchedDigest("SHA512", EVP_sha512());
    return md;
}

// A provider need not offer RIPEMD-160. The fetch then gives null, and hash160 throws if the
// fallback cannot hash either.
const EVP_MD* ripemd160Digest() {
    static const EVP_MD* const md = fetchedDigest("RIPEMD160", EVP_ripemd160());
    return md;
}

} // namespace

Hash256 sha256(std::span<const std::uint8_t> data) {
    Hash256 out;
    if (!EVP_Digest(data.data(), data.size(), out.data(), nullptr, sha256Digest(), nullptr))
        throw CryptoError("SHA-256 failed");
    return out;
}

Hash256 doubleSha256(std::span<const std::uint8_t> data) {
    // The inner digest is a temporary that lives until the outer call has returned, so the span
    // over it stays valid.
    return sha256(sha256(data));
}

Hash256 taggedHash(std::string_view tag, std::span<const std::uint8_t> data) {
    const Hash256 tagHash = sha256(asBytes(tag));
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    Hash256 out;
    // The chain stops at the first failure, a null ctx included. The 32-byte tag hash fed twice
    // fills exactly one 64-byte SHA-256 block ahead of the data.
    const bool ok = ctx && EVP_DigestInit_ex(ctx, sha256Digest(), nullptr) &&
                    EVP_DigestUpdate(ctx, tagHash.data(), tagHash.size()) &&
                    EVP_DigestUpdate(ctx, tagHash.data(), tagHash.size()) &&
                    EVP_DigestUpdate(ctx, data.data(), data.size()) &&
                    EVP_DigestFinal_ex(ctx, out.data(), nullptr);
    // Freed before the throw so that the failure path does not leak; a null ctx is accepted.
    EVP_MD_CTX_free(ctx);
    if (!ok) throw CryptoError("tagged hash failed");
    return out;
}

std::array<std::uint8_t, 20> hash160(std::span<const std::uint8_t> data) {
    const Hash256 inner = sha256(data);
    std::array<std::uint8_t, 20> out;
    if (!EVP_Digest(inner.data(), inner.size(), out.data(), nullptr, ripemd160Digest(), nullptr))
        throw CryptoError("RIPEMD-160 failed");
    return out;
}

namespace {

struct MacContextFree {
    void operator()(EVP_MAC_CTX* ctx) const { EVP_MAC_CTX_free(ctx); }
};
using MacContext = std::unique_ptr<EVP_MAC_CTX, MacContextFree>;

// An HMAC-SHA512 context with its digest chosen: copying it is cheaper than fetching the MAC
// and the digest again on every call, which costs more than hashing a short message.
const EVP_MAC_CTX* hmacSha512Template() {
    // A failed setup is stored as null and not retried, so every later hmacSha512 call throws.
    static const MacContext context = [] {
        EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
        MacContext ctx(mac ? EVP_MAC_CTX_new(mac) : nullptr);
        EVP_MAC_free(mac); // the context holds its own reference
        // An array because the parameter constructor takes a non-const char*; the length 0 passed
        // with it makes OpenSSL measure the string itself.
        char digest[] = "SHA512";
        const OSSL_PARAM params[] = {
            OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
            OSSL_PARAM_construct_end(),
        };
        if (ctx && !EVP_MAC_CTX_set_params(ctx.get(), params)) ctx.reset();
        return ctx;
    }();
    return context.get();
}

} // namespace

SecureBytes hmacSha512(std::span<const std::uint8_t> key, std::span<const std::uint8_t> data) {
    const EVP_MAC_CTX* base = hmacSha512Template();
    // Each call keys its own duplicate. Keying the shared template instead would mix the state of
    // concurrent callers.
    MacContext ctx(base ? EVP_MAC_CTX_dup(base) : nullptr);
    SecureBytes out(64);
    std::size_t length = 0;
    // Null parameters leave the digest chosen in the template in force. A MAC length other than 64
    // counts as a failure.
    if (!ctx || !EVP_MAC_init(ctx.get(), key.data(), key.size(), nullptr) ||
        !EVP_MAC_update(ctx.get(), data.data(), data.size()) ||
        !EVP_MAC_final(ctx.get(), out.data(), &length, out.size()) || length != out.size())
        throw CryptoError("HMAC-SHA512 failed");
    return out;
}

SecureBytes pbkdf2HmacSha512(std::span<const std::uint8_t> password,
                             std::span<const std::uint8_t> salt, std::uint32_t iterations,
                             std::size_t outputLength) {
    constexpr auto intMax = static_cast<std::size_t>(std::numeric_limits<int>::max());
    // OpenSSL takes these values as int, so the range check has to precede the casts below; a
    // larger value would not survive them.
    if (password.size() > intMax || salt.size() > intMax || outputLength > intMax ||
        iterations == 0 || iterations > static_cast<std::uint32_t>(intMax))
        throw CryptoError("PBKDF2 parameters out of range");
    SecureBytes out(outputLength);
    // A null password pointer with length 0 is fine for OpenSSL; keep it non-null anyway.
    static const char empty = 0;
    const char* pass = password.empty() ? &empty : reinterpret_cast<const char*>(password.data());
    if (!PKCS5_PBKDF2_HMAC(pass, static_cast<int>(password.size()), salt.data(),
                           static_cast<int>(salt.size()), static_cast<int>(iterations),
                           sha512Digest(), static_cast<int>(outputLength), out.data()))
        throw CryptoError("PBKDF2-HMAC-SHA512 failed");
    return out;
}

SecureBytes randomBytes(std::size_t n) {
    SecureBytes out(n);
    // n = 0 skips the generator and returns an empty buffer. RAND_bytes can report failure as -1
    // as well as 0, hence the comparison with 1 and not a plain truth test.
    if (n > static_cast<std::size_t>(std::numeric_limits<int>::max()) ||
        (n && RAND_bytes(out.data(), static_cast<int>(n)) != 1))
        throw CryptoError("the random generator failed");
    return out;
}

} // namespace ombrix::crypto
