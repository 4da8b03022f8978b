/*
 * Makes folders and files accessible to their owner alone by creating or inspecting the path and
 * then correcting its mode. Failed system calls end in fail(), which reads errno and so must come
 * before another call can change it.
 */
#include "private_files.h"

#include "daemon_error.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace ombrix::daemon {
namespace {

[[noreturn]] void fail(const QString& what, const QString& path) {
    throw DaemonError(ErrorCode::Storage, what + QLatin1Char(' ') + path + QStringLiteral(": ") +
                                              QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

void ensurePrivateFolder(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0) {
        if (errno == ENOENT) {
            const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
            // Stops the climb at a path with no parent left to create.
            if (slash <= 0) fail(QStringLiteral("cannot create"), path);
            ensurePrivateFolder(path.left(slash));
            // Another process may have created the folder meanwhile; it still has to pass the
            // checks below.
            if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
                fail(QStringLiteral("cannot create"), path);
        } else if (errno != EEXIST) {
            fail(QStringLiteral("cannot create"), path);
        }
    }
    struct stat info {};
    // lstat does not follow a symbolic link, so a link is refused even when it leads to a folder
    // of this user.
    if (::lstat(native.constData(), &info) != 0) fail(QStringLiteral("cannot inspect"), path);
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        throw DaemonError(ErrorCode::Storage,
                          path + QStringLiteral(" is not a folder of this user"));
    // Needed for new folders too, since the umask can take bits away from mkdir's mode.
    if ((info.st_mode & 07777) != 0700 && ::chmod(native.constData(), 0700) != 0)
        fail(QStringLiteral("cannot restrict"), path);
}

void restrictFile(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0) {
        if (errno == ENOENT) return;
        fail(QStringLiteral("cannot inspect"), path);
    }
    if (!S_ISREG(info.st_mode))
        throw DaemonError(ErrorCode::Storage, path + QStringLiteral(" is not a plain file"));
    if ((info.st_mode & 07777) != 0600 && ::chmod(native.constData(), 0600) != 0)
        fail(QStringLiteral("cannot restrict"), path);
}

} // namespace ombrix::daemon
