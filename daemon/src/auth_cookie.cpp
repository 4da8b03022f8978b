#include "auth_cookie.h"

#include "daemon_error.h"
#include "private_files.h"

#include <QRandomGenerator>

#include <openssl/crypto.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace ombrix::daemon {

namespace {

[[noreturn]] void fail(const QString& what) {
    throw DaemonError(ErrorCode::Storage,
                      what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

QString AuthCookie::path(const QString& home) {
    return home + QStringLiteral("/auth/operator.cookie");
}

QByteArray AuthCookie::newToken() {
    quint32 words[8];
    QRandomGenerator::system()->fillRange(words);
    QByteArray raw(reinterpret_cast<const char*>(words), sizeof words);
    OPENSSL_cleanse(words, sizeof words);
    QByteArray token = raw.toHex();
    OPENSSL_cleanse(raw.data(), size_t(raw.size()));
    return token;
}

void AuthCookie::write(const QString& home, const QByteArray& token) {
    const QByteArray target = path(home).toLocal8Bit();
    ensurePrivateFolder(home + QStringLiteral("/auth"));
    const QByteArray temporary = target + ".new." + QByteArray::number(qint64(::getpid()));
    ::unlink(temporary.constData()); // left by a run with our pid that was killed mid-write
    const int fd =
        ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) fail(QStringLiteral("cannot create ") + QString::fromLocal8Bit(temporary));
    const QByteArray line = token + '\n';
    const bool written =
        ::write(fd, line.constData(), size_t(line.size())) == line.size() && ::fsync(fd) == 0;
    const int savedErrno = errno;
    ::close(fd);
    errno = savedErrno;
    if (!written) {
        ::unlink(temporary.constData());
        fail(QStringLiteral("cannot write ") + QString::fromLocal8Bit(temporary));
    }
    if (::rename(temporary.constData(), target.constData()) != 0) {
        ::unlink(temporary.constData());
        fail(QStringLiteral("cannot replace ") + QString::fromLocal8Bit(target));
    }
}

bool AuthCookie::matches(const QByteArray& authorization, const QByteArray& token) {
    static const QByteArray scheme = QByteArrayLiteral("Bearer ");
    if (token.isEmpty() || !authorization.startsWith(scheme)) return false;
    const QByteArray presented = authorization.mid(scheme.size()).trimmed();
    return presented.size() == token.size() &&
           CRYPTO_memcmp(presented.constData(), token.constData(), size_t(token.size())) == 0;
}

} // namespace ombrix::daemon
