#include "main/single_instance.h"

#include "main/launcher_logging.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const QByteArray request = QByteArrayLiteral("show\n");
const QByteArray reply = QByteArrayLiteral("shown\n");
constexpr int askForMs = 3000;
// A later start says its one line at once; one that does not is dropped.
constexpr int answerWithinMs = 1000;
// Connections being answered at once; more wait in the listen queue, then are refused.
constexpr int maxOpen = 4;

// A real folder (not a link) of this user that nobody else may enter.
bool isPrivateFolder(const QByteArray& path) {
    struct stat info {};
    return ::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

// $HOME, else the account's home from the password database, when it is a folder of this
// user that nobody else may write to; "" otherwise.
QByteArray userHome() {
    const auto ownedAlone = [](const QByteArray& path) {
        struct stat info {};
        return !path.isEmpty() && path.startsWith('/') && ::stat(path.constData(), &info) == 0 &&
               S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 022) == 0;
    };
    const QByteArray home = qgetenv("HOME");
    if (ownedAlone(home)) return home;
    const passwd* account = ::getpwuid(::geteuid());
    const QByteArray fromAccount = account && account->pw_dir ? QByteArray(account->pw_dir) : "";
    return ownedAlone(fromAccount) ? fromAccount : QByteArray();
}

// The socket's address; false when the path does not fit in one.
bool addressOf(const QByteArray& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    if (size_t(path.size()) >= sizeof(address.sun_path)) return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    return true;
}

// Waits for fd to be ready for events; false at the deadline.
bool waitFor(int fd, short events, int timeoutMs) {
    pollfd entry{fd, events, 0};
    int ready;
    do
        ready = ::poll(&entry, 1, timeoutMs);
    while (ready < 0 && errno == EINTR);
    return ready > 0;
}

// The first start's side, from a later one: asks for the window and waits for its answer.
// False when nothing listens at path (yet).
bool askToShow(const QByteArray& path) {
    sockaddr_un address;
    if (!addressOf(path, address)) return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool connected =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    if (connected) {
        ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL);
        char answer[16];
        if (waitFor(fd, POLLIN, answerWithinMs)) (void)::recv(fd, answer, sizeof(answer), 0);
    }
    ::close(fd);
    return connected;
}

} // namespace

SingleInstance::SingleInstance() = default;

SingleInstance::~SingleInstance() {
    if (m_listener >= 0) ::close(m_listener);
    if (m_lock >= 0) ::close(m_lock);
}

QString SingleInstance::privateFolder() {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && isPrivateFolder(runtime)) return QFile::decodeName(runtime);
    // Never a shared folder such as /tmp: another account could make it first and so switch the
    // guard off. The user's own home, which nobody else may write to.
    const QByteArray home = userHome();
    if (home.isEmpty()) return {};
    // ~/.cache may be a link to somewhere shared: it serves only as a real folder of this user's
    // that others cannot write to; otherwise the home itself holds the folder.
    const QByteArray cache = home + "/.cache";
    struct stat cacheInfo {};
    const bool cacheIsOurs = (::mkdir(cache.constData(), 0700) == 0 || errno == EEXIST) &&
                             ::lstat(cache.constData(), &cacheInfo) == 0 &&
                             S_ISDIR(cacheInfo.st_mode) && cacheInfo.st_uid == ::geteuid() &&
                             (cacheInfo.st_mode & 022) == 0;
    const QByteArray folder = cacheIsOurs ? cache + "/ombrix" : home + "/.ombrix";
    if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST) return {};
    struct stat info {};
    // Not a link to somewhere else, and the user's own.
    if (::lstat(folder.constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::geteuid())
        return {};
    if ((info.st_mode & 077) != 0 && ::chmod(folder.constData(), 0700) != 0) return {};
    return QFile::decodeName(folder);
}

bool SingleInstance::claim() {
    const QString folder = privateFolder();
    if (folder.isEmpty()) {
        qCWarning(lcLaunch) << "no private runtime folder: a second start is not detected";
        return true;
    }
    const QByteArray socketPath = QFile::encodeName(folder + QStringLiteral("/ombrix.socket"));
    const int lock = ::open(QFile::encodeName(folder + QStringLiteral("/ombrix.lock")).constData(),
                            O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock < 0) {
        qCWarning(lcLaunch) << "cannot open the instance lock: a second start is not detected";
        return true;
    }
    // The lock ends with its process, however that ends: a crashed first start blocks nothing.
    if (::flock(lock, LOCK_EX | LOCK_NB) == 0) {
        m_lock = lock;
        if (!listen(socketPath))
            qCWarning(lcLaunch).noquote()
                << "cannot listen for a second start:" << QString::fromLocal8Bit(strerror(errno));
        return true;
    }
    ::close(lock);
    // The first may be just starting: ask again for a little while.
    for (QDeadlineTimer deadline(askForMs); !deadline.hasExpired(); ::usleep(50 * 1000))
        if (askToShow(socketPath)) return false;
    qCWarning(lcLaunch) << "the application already runs but did not answer";
    return false;
}

bool SingleInstance::listen(const QByteArray& socketPath) {
    sockaddr_un address;
    if (!addressOf(socketPath, address)) {
        errno = ENAMETOOLONG;
        return false;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    // What is left at the path is a socket of an earlier start that ended: the lock says so.
    ::unlink(socketPath.constData());
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        ::chmod(socketPath.constData(), 0600) != 0 || ::listen(fd, maxOpen) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return false;
    }
    m_listener = fd;
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SingleInstance::accept);
    return true;
}

void SingleInstance::accept() {
    while (m_open < maxOpen) {
        const int connection =
            ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (connection < 0) break;
        answer(connection);
    }
    // At the limit the notifier rests until a connection ends, so waiting ones stay queued.
    m_notifier->setEnabled(m_open < maxOpen);
}

void SingleInstance::answer(int connection) {
    ++m_open;
    auto* readable = new QSocketNotifier(connection, QSocketNotifier::Read, this);
    auto* deadline = new QTimer(readable);
    auto received = std::make_shared<QByteArray>();
    const auto finish = [this, connection, readable, deadline] {
        if (!readable->isEnabled()) return;
        readable->setEnabled(false);
        deadline->stop();
        readable->deleteLater();
        ::close(connection);
        --m_open;
        m_notifier->setEnabled(true);
    };
    connect(deadline, &QTimer::timeout, readable, finish);
    connect(readable, &QSocketNotifier::activated, readable, [this, connection, received, finish] {
        char buffer[16];
        const ssize_t n = ::recv(connection, buffer, sizeof(buffer), 0);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
        if (n > 0) received->append(buffer, qsizetype(n));
        // Only the one short request; anything else is dropped with the connection.
        if (n > 0 && received->size() < request.size() && request.startsWith(*received)) return;
        if (*received == request) {
            ::send(connection, reply.constData(), size_t(reply.size()), MSG_NOSIGNAL);
            Q_EMIT activated();
        }
        finish();
    });
    deadline->setSingleShot(true);
    deadline->start(answerWithinMs);
}
