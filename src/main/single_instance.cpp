#include "main/single_instance.h"

#include "common/logging.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray request = QByteArrayLiteral("show\n");
const QByteArray reply = QByteArrayLiteral("shown\n");
constexpr int askForMs = 3000;

// A real folder (not a link) of this user that nobody else may enter.
bool isPrivateFolder(const QByteArray& path) {
    struct stat info {};
    return ::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

} // namespace

SingleInstance::SingleInstance() = default;

SingleInstance::~SingleInstance() {
    if (m_lock >= 0) ::close(m_lock);
}

QString SingleInstance::privateFolder() {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && isPrivateFolder(runtime)) return QFile::decodeName(runtime);
    const QByteArray fallback = "/tmp/ombrix-" + QByteArray::number(::geteuid());
    if (::mkdir(fallback.constData(), 0700) != 0 && errno != EEXIST) return {};
    struct stat info {};
    // Made by someone else (or a link to somewhere else): not ours to use.
    if (::lstat(fallback.constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::geteuid())
        return {};
    if ((info.st_mode & 077) != 0 && ::chmod(fallback.constData(), 0700) != 0) return {};
    return QFile::decodeName(fallback);
}

bool SingleInstance::claim() {
    const QString folder = privateFolder();
    if (folder.isEmpty()) {
        qCWarning(lcUi) << "no private runtime folder: a second start is not detected";
        return true;
    }
    const QString socketPath = folder + QStringLiteral("/ombrix.socket");
    const int lock = ::open(QFile::encodeName(folder + QStringLiteral("/ombrix.lock")).constData(),
                            O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock < 0) {
        qCWarning(lcUi) << "cannot open the instance lock: a second start is not detected";
        return true;
    }
    // The lock ends with its process, however that ends: a crashed first start blocks nothing.
    if (::flock(lock, LOCK_EX | LOCK_NB) == 0) {
        m_lock = lock;
        QLocalServer::removeServer(socketPath);
        m_server = new QLocalServer(this);
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::answer);
        if (!m_server->listen(socketPath))
            qCWarning(lcUi).noquote()
                << "cannot listen for a second start:" << m_server->errorString();
        return true;
    }
    ::close(lock);
    // The first may be just starting: ask again for a little while.
    for (QDeadlineTimer deadline(askForMs); !deadline.hasExpired();) {
        QLocalSocket socket;
        socket.connectToServer(socketPath);
        if (socket.waitForConnected(500)) {
            socket.write(request);
            socket.waitForBytesWritten(500);
            socket.waitForReadyRead(1000);
            return false;
        }
        ::usleep(50 * 1000);
    }
    qCWarning(lcUi) << "the application already runs but did not answer";
    return false;
}

void SingleInstance::answer() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine() && socket->bytesAvailable() < request.size()) return;
            // Only the one short request; anything else is dropped with the connection.
            const QByteArray line = socket->readLine(request.size() + 1);
            if (line == request) {
                socket->write(reply);
                Q_EMIT activated();
            }
            socket->disconnectFromServer();
        });
    }
}
