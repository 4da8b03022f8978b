/*
 * Serves the devnet over HTTP on top of one shared DevnetState. No routes are registered, so each
 * request reaches respond(), which logs it if asked to and picks a handler by path. Bridge calls
 * pass the token check in access() before BridgeRpc runs them; the explorer, price and transaction
 * pages need no token and only read the state. Both a bridge call and a tick of the pace timer end
 * in saveIfChanged(), which compares the state's revision with the last one saved and writes the
 * file only when they differ.
 */
#include "devnet_server.h"

#include "devnet_state.h"

#include "platform/durable/durable_file.h"

#include <QDateTime>
#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QHttpServerResponse>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcDevnet, "ombrix.devnet")

namespace devnet {
namespace {

using Status = QHttpServerResponder::StatusCode;

// Has no closing slash because respond() accepts both the bare path and the path with an address
// after it; the transaction path below includes its slash.
const QString kAddressPath = QStringLiteral("/api/v2/address");
const QString kTxPath = QStringLiteral("/zh/signet/tx/");

// Plain HTTP errors carry "error" as a string, unlike JSON-RPC errors, where it is an object with
// a code and a message.
QHttpServerResponse jsonError(const QString& message, Status status) {
    return QHttpServerResponse(QJsonObject{{QStringLiteral("error"), message}}, status);
}

QHttpServerResponse methodNotAllowed(const char* allowed) {
    QHttpServerResponse response =
        jsonError(QStringLiteral("method not allowed"), Status::MethodNotAllowed);
    response.setHeader("Allow", allowed);
    return response;
}

// Escapes the title but inserts the body as HTML, so callers must escape whatever text they put in
// the body. Both are passed to one arg() call, which keeps a "%1" inside the title or body from
// being replaced in turn.
QHttpServerResponse htmlPage(const QString& title, const QString& body, Status status) {
    const QString page =
        QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>%1</title>"
                       "</head>\n<body><h1>%1</h1>\n%2</body></html>\n")
            .arg(title.toHtmlEscaped(), body);
    return QHttpServerResponse(QByteArrayLiteral("text/html; charset=utf-8"), page.toUtf8(),
                               status);
}

// Compares without stopping at the first difference, so timing says nothing about the token.
bool sameSecret(const QByteArray& a, const QByteArray& b) {
    // The loop indexes both arrays with one counter, so their sizes must match before it starts.
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    // XOR gives 0 only for equal bytes and OR keeps each set bit: 0x61 against 0x63 leaves 0x02,
    // and no later byte can clear it.
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return diff == 0;
}

} // namespace

// Holds the state by reference, as does m_rpc, so the state must outlive the server.
DevnetServer::DevnetServer(DevnetState& state, QByteArray token, QByteArray adminToken,
                           QObject* parent)
    : QObject(parent), m_state(state), m_rpc(state), m_token(std::move(token)),
      m_adminToken(std::move(adminToken)) {
    m_rpc.onInvitationCreated = [this](const QString& code) { Q_EMIT invitationCreated(code); };
    // Called for requests that no route matches, which here means all of them.
    m_server.setMissingHandler(
        [this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
            respond(request).write(std::move(responder));
        });
    // A step on the timer is saved in the same way as a step asked for through the bridge.
    connect(&m_pace, &QTimer::timeout, this, [this] {
        m_state.advance();
        saveIfChanged();
    });
    // The state as handed over counts as saved, so nothing is written until something changes.
    m_savedRevision = m_state.revision();
}

quint16 DevnetServer::listen(quint16 port) {
    return m_server.listen(QHostAddress::LocalHost, port);
}

// Also used to change a running pace: the old timer stops first, and zero or a negative value
// leaves it stopped.
void DevnetServer::setPace(double seconds) {
    m_pace.stop();
    if (seconds > 0) {
        // 2.5 seconds become 2500 ms. Anything under a millisecond would be cut to 0, which makes
        // a QTimer fire on each pass of the event loop, so 1 ms is the least.
        m_pace.setInterval(std::max(1, static_cast<int>(seconds * 1000)));
        m_pace.start();
    }
}

bool DevnetServer::setRequestLog(const QString& path) {
    // The old log is closed before the new one is tried, so after a failure nothing is logged.
    m_requestLog.close();
    // It holds every request body: the daemon's and the application's calls, by whoever made
    // them; nobody else may read it, whatever the umask.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // The mode given to open() counts only when the file is created, and the umask can narrow it;
    // fchmod() also sets it on a file that was already there. Once QFile has opened the descriptor
    // it owns it and closes it.
    if (::fchmod(fd, 0600) != 0 || !m_requestLog.open(fd, QIODevice::WriteOnly | QIODevice::Append,
                                                      QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

QHttpServerResponse DevnetServer::respond(const QHttpServerRequest& request) {
    // Routing uses the decoded path, while the log keeps the encoded one, so a space in the path
    // cannot be taken for the one before the body.
    const QString path = request.url().path(QUrl::FullyDecoded);
    // Logged ahead of routing and the token check, so refused and unknown requests appear as well.
    // The flush lets a reader see the entry before the request is answered.
    if (m_requestLog.isOpen()) {
        m_requestLog.write(
            QByteArray(request.method() == QHttpServerRequest::Method::Get ? "GET " : "POST ") +
            request.url().path(QUrl::FullyEncoded).toUtf8() + ' ' + request.body() + '\n');
        m_requestLog.flush();
    }
    const bool get = request.method() == QHttpServerRequest::Method::Get;

    if (path == QLatin1String("/bridge")) {
        if (request.method() != QHttpServerRequest::Method::Post) return methodNotAllowed("POST");
        return bridge(request);
    }
    // The slash is part of the test, so "/api/v2/addressbook" does not match. For the bare path
    // mid() starts past the end and gives an empty string, which explorerAddress() answers with
    // 400.
    if (path == kAddressPath || path.startsWith(kAddressPath + QLatin1Char('/'))) {
        if (!get) return methodNotAllowed("GET");
        return explorerAddress(path.mid(kAddressPath.size() + 1));
    }
    if (path == QLatin1String("/api/v1/prices")) {
        if (!get) return methodNotAllowed("GET");
        return prices();
    }
    if (path.startsWith(kTxPath)) {
        if (!get) return methodNotAllowed("GET");
        return transactionPage(path.mid(kTxPath.size()));
    }
    return jsonError(QStringLiteral("not found"), Status::NotFound);
}

// The first Authorization header decides and later ones are not looked at. Its value must be
// "Bearer " and the token, in that exact case; only the header's name is compared without regard
// to case.
DevnetServer::Access DevnetServer::access(const QHttpServerRequest& request) const {
    for (const auto& [name, value] : request.headers()) {
        if (name.compare("authorization", Qt::CaseInsensitive) != 0) continue;
        const QByteArray presented = value.trimmed();
        // An empty token is ruled out before any comparison, so leaving one unset closes that
        // level of access.
        if (!m_adminToken.isEmpty() &&
            sameSecret(presented, QByteArrayLiteral("Bearer ") + m_adminToken))
            return Access::Admin;
        if (!m_token.isEmpty() && sameSecret(presented, QByteArrayLiteral("Bearer ") + m_token))
            return Access::Bridge;
        return Access::None;
    }
    return Access::None;
}

QHttpServerResponse DevnetServer::bridge(const QHttpServerRequest& request) {
    const Access granted = access(request);
    // The bridge's token is also the daemon's and the application's: it never reaches the
    // scenario controls (funding, slashing, stepping time).
    const bool adminMethod = QJsonDocument::fromJson(request.body())
                                 .object()
                                 .value(QStringLiteral("method"))
                                 .toString()
                                 .startsWith(QLatin1String("admin_"));
    // A body that is not valid JSON gives an empty method name, so it needs only the bridge token
    // and gets its parse error from handle().
    if (granted == Access::None || (adminMethod && granted != Access::Admin))
        return jsonError(QStringLiteral("unauthorized"), Status::Unauthorized);
    const QJsonObject reply = m_rpc.handle(request.body());
    if (reply.contains(QStringLiteral("error"))) {
        qCDebug(lcDevnet).noquote() << "bridge call refused:"
                                    << reply.value(QStringLiteral("error"))
                                           .toObject()
                                           .value(QStringLiteral("message"))
                                           .toString();
    }
    // After a failed write the saved revision stays behind, so the next bridge call or timer tick
    // tries again.
    saveIfChanged();
    return QHttpServerResponse(reply);
}

QHttpServerResponse DevnetServer::explorerAddress(const QString& address) const {
    if (address.isEmpty()) return jsonError(QStringLiteral("address missing"), Status::BadRequest);
    return QHttpServerResponse(m_state.explorerAddress(address));
}

// The rates are constants and only the time moves, so amounts converted with them come out the
// same in each run.
QHttpServerResponse DevnetServer::prices() const {
    return QHttpServerResponse(
        QJsonObject{{QStringLiteral("time"), QDateTime::currentSecsSinceEpoch()},
                    {QStringLiteral("USD"), 97250.0},
                    {QStringLiteral("EUR"), 92630.0},
                    {QStringLiteral("GBP"), 77110.0},
                    {QStringLiteral("CAD"), 139400.0},
                    {QStringLiteral("CHF"), 86190.0},
                    {QStringLiteral("AUD"), 155800.0},
                    {QStringLiteral("JPY"), 15080000.0}});
}

QHttpServerResponse DevnetServer::transactionPage(const QString& hash) const {
    static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]{64}$"));
    if (!hex.match(hash).hasMatch()) {
        return htmlPage(QStringLiteral("Not a transaction hash"),
                        QStringLiteral("<p>A transaction hash is 64 hexadecimal characters.</p>\n"),
                        Status::BadRequest);
    }
    // randomHex() makes lower-case ids, so a hash typed in capitals would not be found without
    // this.
    const QString txid = hash.toLower();
    const QJsonObject tx = m_state.transaction(txid);
    // transaction() answers an unknown id with an empty object.
    if (tx.isEmpty()) {
        return htmlPage(QStringLiteral("Transaction"),
                        QStringLiteral("<p><code>%1</code></p>\n<p>Status: unknown to this "
                                       "devnet</p>\n")
                            .arg(txid),
                        Status::NotFound);
    }
    // One bitcoin is 100,000,000 sats, so 150000 sats is shown as 0.00150000 BTC.
    const qint64 sats = tx.value(QStringLiteral("amount")).toInteger();
    const QString body =
        QStringLiteral("<p><code>%1</code></p>\n<p>Kind: %2</p>\n<p>Status: %3</p>\n"
                       "<p>Amount: %4 sats (%5 BTC)</p>\n")
            .arg(txid, tx.value(QStringLiteral("kind")).toString().toHtmlEscaped(),
                 tx.value(QStringLiteral("status")).toString().toHtmlEscaped(),
                 QString::number(sats), QString::number(static_cast<double>(sats) / 1e8, 'f', 8));
    return htmlPage(QStringLiteral("Transaction"), body, Status::Ok);
}

// Without a path there is nothing to do and that counts as success. A failed write returns false
// and fills error if the caller passed one.
bool DevnetServer::saveState(QString* error) {
    if (m_statePath.isEmpty()) return true;
    // Saved before the reply goes out, and synced with its folder: a power cut right after an
    // answer must not take back what it said.
    const QByteArray json = QJsonDocument(m_state.toJson()).toJson(QJsonDocument::Indented);
    const std::string path = QFile::encodeName(m_statePath).toStdString();
    try {
        ombrix::platform::DurableFile::removeLeftovers(path);
        ombrix::platform::DurableFile::replace(
            path, std::string_view(json.constData(), size_t(json.size())), 0600);
    } catch (const std::system_error& failure) {
        if (error) *error = QString::fromLocal8Bit(failure.what());
        return false;
    }
    // Set only after the write has succeeded, so a failed save still counts as unsaved.
    m_savedRevision = m_state.revision();
    return true;
}

void DevnetServer::saveIfChanged() {
    // Tests for any difference, not for a higher number.
    if (m_statePath.isEmpty() || m_state.revision() == m_savedRevision) return;
    QString error;
    if (!saveState(&error))
        qCWarning(lcDevnet).noquote()
            << "could not save the state to" << m_statePath << ":" << error;
}

} // namespace devnet
