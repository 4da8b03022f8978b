/*
 * Holds P-256 keys in OpenSSL form and converts them to and from PKCS#8 DER and the uncompressed
 * public point. Failure shows as a null EcKey or an empty byte array, not as an exception.
 * OpenSSL's error queue is shared by all calls on a thread, so the import and generation paths
 * clear it to keep old errors out of later messages.
 */
#include "ec_key.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

namespace {
// An uncompressed point is the byte 0x04, then 32 bytes each for x and y: 1 + 32 + 32 = 65.
constexpr int kPointSize = 65;
constexpr char kCurve[] = "prime256v1";

bool isP256(EVP_PKEY* key) {
    if (!key || EVP_PKEY_get_base_id(key) != EVP_PKEY_EC) return false;
    char group[64] = {};
    size_t len = 0;
    if (!EVP_PKEY_get_utf8_string_param(key, OSSL_PKEY_PARAM_GROUP_NAME, group, sizeof group, &len))
        return false;
    // len leaves out the terminating zero, and the view of kCurve stops at its own, so ten
    // characters are compared with ten.
    return QByteArrayView(group, qsizetype(len)) == QByteArrayView(kCurve);
}
} // namespace

// Takes ownership: the caller must not free key afterwards.
EcKey::EcKey(EVP_PKEY* key) : m_key(key, EVP_PKEY_free) {}

EcKey EcKey::generate(QString* error) {
    ERR_clear_error();
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    if (!key && error) *error = takeOpenSslError(QStringLiteral("key generation failed"));
    return key ? EcKey(key) : EcKey();
}

EcKey EcKey::fromPrivateDer(QByteArrayView der) {
    ERR_clear_error();
    const auto* p = reinterpret_cast<const unsigned char*>(der.data());
    PKCS8_PRIV_KEY_INFO* info = d2i_PKCS8_PRIV_KEY_INFO(nullptr, &p, long(der.size()));
    if (!info) return {};
    // The new key does not depend on info, which can be freed at once. If the conversion fails,
    // key is null, which isP256 refuses and EVP_PKEY_free ignores.
    EVP_PKEY* key = EVP_PKCS82PKEY(info);
    PKCS8_PRIV_KEY_INFO_free(info);
    ERR_clear_error();
    if (!isP256(key)) {
        EVP_PKEY_free(key);
        return {};
    }
    return EcKey(key);
}

EcKey EcKey::fromPublicPoint(QByteArrayView point) {
    // The size test comes first so that at(0) is never reached on empty input. Compressed points,
    // 33 bytes long, are refused.
    if (point.size() != kPointSize || point.at(0) != 0x04) return {};
    ERR_clear_error();
    // The entries only point at kCurve and the caller's bytes, so both must stay alive until
    // EVP_PKEY_fromdata returns.
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, const_cast<char*>(kCurve), 0),
        OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, const_cast<char*>(point.data()),
                                          size_t(point.size())),
        OSSL_PARAM_construct_end(),
    };
    EVP_PKEY* key = nullptr;
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr);
    const bool made = ctx && EVP_PKEY_fromdata_init(ctx) > 0 &&
                      EVP_PKEY_fromdata(ctx, &key, EVP_PKEY_PUBLIC_KEY, params) > 0;
    EVP_PKEY_CTX_free(ctx);
    if (!made) {
        ERR_clear_error();
        return {};
    }
    // From here result owns key, so it is also released when the check below fails.
    EcKey result(key);
    // Reject points off the curve before anyone multiplies with them.
    EVP_PKEY_CTX* check = EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr);
    const bool valid = check && EVP_PKEY_public_check(check) > 0;
    EVP_PKEY_CTX_free(check);
    ERR_clear_error();
    return valid ? result : EcKey();
}

QByteArray EcKey::privateDer() const {
    if (!m_key) return {};
    PKCS8_PRIV_KEY_INFO* info = EVP_PKEY2PKCS8(m_key.get());
    if (!info) return {};
    // A null der makes OpenSSL allocate the buffer, which is cleared on release because it holds
    // the private key. The returned copy is the caller's to wipe.
    unsigned char* der = nullptr;
    const int len = i2d_PKCS8_PRIV_KEY_INFO(info, &der);
    PKCS8_PRIV_KEY_INFO_free(info);
    if (len <= 0) return {};
    QByteArray out(reinterpret_cast<const char*>(der), len);
    OPENSSL_clear_free(der, size_t(len));
    return out;
}

QByteArray EcKey::publicPoint() const {
    if (!m_key) return {};
    unsigned char buf[kPointSize + 1];
    size_t len = 0;
    if (!EVP_PKEY_get_octet_string_param(m_key.get(), OSSL_PKEY_PARAM_PUB_KEY, buf, sizeof buf,
                                         &len) ||
        len != kPointSize || buf[0] != 0x04) {
        ERR_clear_error();
        return {};
    }
    return QByteArray(reinterpret_cast<const char*>(buf), kPointSize);
}

EcKey EcKey::publicKey() const {
    // The trip through the point leaves the private half behind. A null key gives an empty point
    // and so a null result.
    return fromPublicPoint(publicPoint());
}

void wipe(QByteArray& bytes) {
    // Unlike a plain memset, the cleanse is not optimized away. data() detaches a shared array
    // first, so only this copy is overwritten.
    if (!bytes.isEmpty()) OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
    bytes.clear();
}

QString takeOpenSslError(const QString& fallback) {
    // Takes the oldest queued error and drops the rest.
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) return fallback;
    char text[256] = {};
    ERR_error_string_n(code, text, sizeof text);
    return QString::fromUtf8(text);
}
