#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <openssl/types.h>

#include <memory>

// A P-256 key (private with public, or public only) held by OpenSSL. Copies share
// the same key.
class EcKey {
public:
    EcKey() = default;

    // A fresh key pair; null with *error set when OpenSSL fails.
    static EcKey generate(QString* error = nullptr);
    // PKCS#8 DER of a P-256 private key; null when it is anything else.
    static EcKey fromPrivateDer(QByteArrayView der);
    // The 65-byte uncompressed point 04 || X || Y; null when it is not on P-256.
    static EcKey fromPublicPoint(QByteArrayView point);

    bool isNull() const { return !m_key; }
    EVP_PKEY* get() const { return m_key.get(); }

    // PKCS#8 DER of the private key. Secret: wipe it when done.
    QByteArray privateDer() const;
    // 04 || X || Y, 65 bytes; empty on failure.
    QByteArray publicPoint() const;
    // The public half alone; null on failure.
    EcKey publicKey() const;

private:
    explicit EcKey(EVP_PKEY* key);
    std::shared_ptr<EVP_PKEY> m_key;
};

// Overwrites a buffer that held key material or plaintext.
void wipe(QByteArray& bytes);

// The oldest error on OpenSSL's queue as text (or fallback), clearing the queue.
QString takeOpenSslError(const QString& fallback);
