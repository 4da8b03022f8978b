/*
 * Seals a message to a P-256 public key and opens it again with the private one. Both directions
 * run the same chain, agree, then deriveKey, then gcmContext, and differ only in which side
 * supplies which half of the key agreement. Each intermediate secret is wiped once the next step
 * has consumed it, so the order of calls and wipes matters. Failures come back as a Result with
 * text, taken from OpenSSL's error queue when a library call failed.
 */
#include "ecies.h"

#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>

#include <memory>

namespace {

// Free is a template argument rather than a stored pointer, so the deleter has no state.
// unique_ptr skips it for null, which lets the code below wrap an OpenSSL result first and test it
// afterwards.
template <typename T, void (*Free)(T*)> struct Deleter {
    void operator()(T* p) const { Free(p); }
};
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, Deleter<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free>>;
using Kdf = std::unique_ptr<EVP_KDF, Deleter<EVP_KDF, EVP_KDF_free>>;
using KdfCtx = std::unique_ptr<EVP_KDF_CTX, Deleter<EVP_KDF_CTX, EVP_KDF_CTX_free>>;

// Takes the oldest queued error, which belongs to the current call only because encrypt and
// decrypt clear the queue on entry.
Ecies::Result failure(const QString& fallback) {
    return {false, {}, takeOpenSslError(fallback)};
}

// Cofactor Diffie-Hellman: the shared X coordinate, or empty on failure.
QByteArray agree(const EcKey& own, const EcKey& peer) {
    // Either side may own the private half: encrypt passes the ephemeral key as own, decrypt
    // passes the recipient's, and both arrive at the same X.
    PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, own.get(), nullptr));
    size_t len = 0;
    // The derive call with a null buffer only reports how many bytes to allocate. Cofactor mode
    // has to follow derive_init, since it is set on an initialised context.
    if (!ctx || EVP_PKEY_derive_init(ctx.get()) <= 0 ||
        EVP_PKEY_CTX_set_ecdh_cofactor_mode(ctx.get(), 1) <= 0 ||
        EVP_PKEY_derive_set_peer(ctx.get(), peer.get()) <= 0 ||
        EVP_PKEY_derive(ctx.get(), nullptr, &len) <= 0)
        return {};
    QByteArray secret(qsizetype(len), Qt::Uninitialized);
    if (EVP_PKEY_derive(ctx.get(), reinterpret_cast<unsigned char*>(secret.data()), &len) <= 0) {
        wipe(secret);
        return {};
    }
    // The first length is an upper bound and the second call stores the real one, so the buffer is
    // cut to what was written.
    secret.truncate(qsizetype(len));
    return secret;
}

// Consumes secret: once the derivation has run, the caller's buffer is overwritten whether or not
// it succeeded. sharedInfo is the ephemeral public point on both sides; one differing byte would
// give another key and fail the tag check.
QByteArray deriveKey(QByteArray& secret, const QByteArray& sharedInfo) {
    Kdf kdf(EVP_KDF_fetch(nullptr, "X963KDF", nullptr));
    KdfCtx ctx(kdf ? EVP_KDF_CTX_new(kdf.get()) : nullptr);
    if (!ctx) return {};
    // A mutable array because the OSSL_PARAM constructor takes a non-const char pointer; the size
    // 0 passed with it tells OpenSSL to use strlen.
    char digest[] = "SHA256";
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, secret.data(), size_t(secret.size())),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO,
                                          const_cast<char*>(sharedInfo.constData()),
                                          size_t(sharedInfo.size())),
        OSSL_PARAM_construct_end(),
    };
    QByteArray key(Ecies::kKeySize, Qt::Uninitialized);
    const bool ok = EVP_KDF_derive(ctx.get(), reinterpret_cast<unsigned char*>(key.data()),
                                   size_t(key.size()), params) > 0;
    // Must stay after EVP_KDF_derive, because params points into secret instead of holding a copy.
    wipe(secret);
    if (!ok) wipe(key);
    return key;
}

// Returns a context ready for data, or null on failure. The key is expanded into the context here,
// so callers wipe their copy straight after the call.
CipherCtx gcmContext(const QByteArray& key, bool encrypting) {
    static const unsigned char zeroIv[Ecies::kIvSize] = {};
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    const auto* k = reinterpret_cast<const unsigned char*>(key.constData());
    // Set-up takes two inits: the first picks the cipher, then the IV length changes from GCM's
    // default of 12 bytes to 16, and only then are key and IV loaded. Loading the IV before the
    // length change would read it as 12 bytes and produce a different keystream and tag.
    if (!ctx ||
        EVP_CipherInit_ex(ctx.get(), EVP_aes_128_gcm(), nullptr, nullptr, nullptr,
                          encrypting ? 1 : 0) <= 0 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, Ecies::kIvSize, nullptr) <= 0 ||
        EVP_CipherInit_ex(ctx.get(), nullptr, nullptr, k, zeroIv, encrypting ? 1 : 0) <= 0)
        return nullptr;
    return ctx;
}

} // namespace

// A new ephemeral pair for each call gives a new AES key, so sealing the same text twice gives
// different output.
Ecies::Result Ecies::encrypt(const EcKey& recipientPublic, QByteArrayView plaintext) {
    ERR_clear_error();
    QString error;
    const EcKey ephemeral = EcKey::generate(&error);
    if (ephemeral.isNull()) return {false, {}, error};
    return encrypt(recipientPublic, plaintext, ephemeral);
}

Ecies::Result Ecies::encrypt(const EcKey& recipientPublic, QByteArrayView plaintext,
                             const EcKey& ephemeral) {
    ERR_clear_error();
    if (recipientPublic.isNull()) return {false, {}, QStringLiteral("no public key")};
    if (ephemeral.isNull()) return {false, {}, QStringLiteral("no ephemeral key")};
    const QByteArray point = ephemeral.publicPoint();
    QByteArray secret = agree(ephemeral, recipientPublic);
    // point is the message header as well as the KDF's shared info, so a point of the wrong size
    // stops the call before anything is derived.
    if (point.size() != kPointSize || secret.isEmpty())
        return failure(QStringLiteral("key agreement failed"));
    QByteArray key = deriveKey(secret, point);
    if (key.isEmpty()) return failure(QStringLiteral("key derivation failed"));
    CipherCtx ctx = gcmContext(key, true);
    wipe(key);
    if (!ctx) return failure(QStringLiteral("cipher set-up failed"));

    QByteArray out = point;
    // A 5-byte plaintext gives 65 + 5 + 16 = 86 bytes, and body starts at offset 65.
    out.resize(kPointSize + plaintext.size() + kTagSize);
    auto* body = reinterpret_cast<unsigned char*>(out.data()) + kPointSize;
    int len = 0;
    int total = 0;
    // With an empty plaintext the update is skipped and total stays 0, so the tag directly follows
    // the point and the output is 81 bytes.
    if (!plaintext.isEmpty()) {
        if (EVP_EncryptUpdate(ctx.get(), body, &len,
                              reinterpret_cast<const unsigned char*>(plaintext.data()),
                              int(plaintext.size())) <= 0)
            return failure(QStringLiteral("encryption failed"));
        total = len;
    }
    // GCM has no padding, so the final call adds no bytes, but it must run before the tag can be
    // read. For 5 bytes the tag lands at body + 5, offset 70 of 86.
    if (EVP_EncryptFinal_ex(ctx.get(), body + total, &len) <= 0 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, body + total + len) <= 0)
        return failure(QStringLiteral("encryption failed"));
    return {true, out, {}};
}

Ecies::Result Ecies::decrypt(const EcKey& recipientPrivate, QByteArrayView ciphertext) {
    ERR_clear_error();
    // The minimum is 65 + 16 = 81 bytes, an empty message. This check also keeps the first, sliced
    // and last calls below within range.
    if (ciphertext.size() < kPointSize + kTagSize)
        return {false, {}, QStringLiteral("ciphertext is too short")};
    const QByteArray point = ciphertext.first(kPointSize).toByteArray();
    const EcKey ephemeral = EcKey::fromPublicPoint(point);
    if (ephemeral.isNull())
        return {false, {}, QStringLiteral("ciphertext does not start with a valid P-256 point")};
    QByteArray secret = agree(recipientPrivate, ephemeral);
    if (secret.isEmpty()) return failure(QStringLiteral("key agreement failed"));
    QByteArray key = deriveKey(secret, point);
    if (key.isEmpty()) return failure(QStringLiteral("key derivation failed"));
    CipherCtx ctx = gcmContext(key, false);
    wipe(key);
    if (!ctx) return failure(QStringLiteral("cipher set-up failed"));

    // For 86 bytes this is sliced(65, 5): the encrypted bytes between point and tag.
    const QByteArrayView body =
        ciphertext.sliced(kPointSize, ciphertext.size() - kPointSize - kTagSize);
    QByteArray tag = ciphertext.last(kTagSize).toByteArray();
    QByteArray out(body.size(), Qt::Uninitialized);
    auto* plain = reinterpret_cast<unsigned char*>(out.data());
    int len = 0;
    int total = 0;
    if (!body.isEmpty()) {
        if (EVP_DecryptUpdate(ctx.get(), plain, &len,
                              reinterpret_cast<const unsigned char*>(body.data()),
                              int(body.size())) <= 0) {
            // What is in out has not been authenticated yet, so it is overwritten and never
            // returned on a failure path.
            wipe(out);
            return failure(QStringLiteral("decryption failed"));
        }
        total = len;
    }
    // The tag must be set before the final call, which compares it with the one computed over the
    // body. Only after that comparison succeeds may out leave this function.
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) <= 0 ||
        EVP_DecryptFinal_ex(ctx.get(), plain + total, &len) <= 0) {
        wipe(out);
        // The reply uses a fixed text, so errors left on the queue are dropped instead of
        // surfacing in a later message.
        ERR_clear_error();
        return {false,
                {},
                QStringLiteral("authentication failed: the ciphertext was altered or was made "
                               "for another key")};
    }
    return {true, out, {}};
}
