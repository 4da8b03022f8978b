/*
 * Creates, stores and checks the token that callers of the REST interface must present. A token
 * from newToken goes to the cookie file through write, and matches compares the same token with
 * what a request carries. Nothing is kept between calls: the caller holds the token.
 */
#include "auth_cookie.h"

#include "daemon_error.h"
#include "private_files.h"

#include "platform/durable/durable_file.h"

#include <QFile>
#include <QRandomGenerator>

#include <openssl/crypto.h>

#include <system_error>

namespace ombrix::daemon {

QString AuthCookie::path(const QString& home) {
    return home + QStringLiteral("/auth/operator.cookie");
}

QByteArray AuthCookie::newToken() {
    quint32 words[8];
    // The system generator fills 32 bytes, which become 64 hex digits; both raw copies are wiped
    // once they have been used.
    QRandomGenerator::system()->fillRange(words);
    QByteArray raw(reinterpret_cast<const char*>(words), sizeof words);
    OPENSSL_cleanse(words, sizeof words);
    QByteArray token = raw.toHex();
    OPENSSL_cleanse(raw.data(), size_t(raw.size()));
    return token;
}

void AuthCookie::write(const QString& home, const QByteArray& token) {
    // The folder has to exist before the cookie can be put into it.
    ensurePrivateFolder(home + QStringLiteral("/auth"));
    const std::string target = QFile::encodeName(path(home)).toStdString();
    // Files of earlier daemons killed mid-write would otherwise pile up.
    ombrix::platform::DurableFile::removeLeftovers(target);
    try {
        QByteArray line = token + '\n';
        ombrix::platform::DurableFile::replace(
            target, std::string_view(line.constData(), size_t(line.size())), 0600);
        OPENSSL_cleanse(line.data(), size_t(line.size()));
    } catch (const std::system_error& error) {
        throw DaemonError(ErrorCode::Storage, QString::fromLocal8Bit(error.what()));
    }
}

bool AuthCookie::matches(const QByteArray& authorization, const QByteArray& token) {
    static const QByteArray scheme = QByteArrayLiteral("Bearer ");
    // An empty token is refused first, or a bare "Bearer " header would equal it.
    if (token.isEmpty() || !authorization.startsWith(scheme)) return false;
    const QByteArray presented = authorization.mid(scheme.size()).trimmed();
    // The sizes must agree before the comparison, which reads token.size() bytes from both sides.
    return presented.size() == token.size() &&
           CRYPTO_memcmp(presented.constData(), token.constData(), size_t(token.size())) == 0;
}

} // namespace ombrix::daemon
