#pragma once

#include "crypto/secure_bytes.h"

#include <QByteArray>
#include <QString>

#include <memory>

typedef struct evp_pkey_st EVP_PKEY;

namespace ombrix::daemon {

// The daemon's RSA key pair for the key hand-over: the private key file is mode 0600.
class RsaKeyPair {
public:
    static constexpr int kBits = 2048;

    // Loads the pair from keyDir, creating it there when the private key file is missing.
    // Throws DaemonError naming the file that could not be read or written.
    static RsaKeyPair loadOrCreate(const QString& keyDir);
    static RsaKeyPair load(const QString& keyDir);

    static QString privateKeyPath(const QString& keyDir);
    static QString publicKeyPath(const QString& keyDir);

    // SubjectPublicKeyInfo PEM ("-----BEGIN PUBLIC KEY-----").
    QByteArray publicKeyPem() const;

    // RSAES-PKCS1-v1_5; throws DaemonError(DecryptFailed) without saying more.
    crypto::SecureBytes decrypt(const QByteArray& ciphertext) const;

private:
    explicit RsaKeyPair(std::shared_ptr<EVP_PKEY> key) : m_key(std::move(key)) {}
    std::shared_ptr<EVP_PKEY> m_key;
};

} // namespace ombrix::daemon
