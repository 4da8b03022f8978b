#include "common/encrypt/rsa_encrypt_operator.h"

#include "crypto/rsa_pkcs1.h"

#include <QByteArray>
#include <openssl/crypto.h>

#include <string_view>

namespace {

// The plaintext is a private key: its UTF-8 copy is wiped however the call ends.
struct WipedUtf8 {
    QByteArray bytes;
    ~WipedUtf8() {
        if (!bytes.isEmpty()) OPENSSL_cleanse(bytes.data(), static_cast<size_t>(bytes.size()));
    }
};

std::string_view view(const QByteArray& bytes) {
    return {bytes.constData(), static_cast<size_t>(bytes.size())};
}

} // namespace

QString encryptOperator(const QString& pem, const QString& plaintext) {
    const QByteArray pemUtf8 = pem.toUtf8();
    const WipedUtf8 message{plaintext.toUtf8()};
    return QString::fromLatin1(
        ombrix::crypto::rsaEncryptPkcs1v15ToBase64(view(pemUtf8), view(message.bytes)));
}
