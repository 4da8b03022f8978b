/*
 * Starts the real devnet and daemon binaries for the integration tests, watches and kills
 * processes through /proc, and drives the application's own services through key derivation,
 * registration and key hand-over. Both process classes block in their constructor until the child
 * announces itself, exits or 20 seconds pass, and kill it in their destructor. The session state
 * sits in the CommonInfoHelper singleton, so deriveSessionKeys() has to run before handOverKeys(),
 * which reads the private keys from there. Service addresses travel through the environment, which
 * a child copies when it starts, so pointServicesAt() must come before a daemon is started.
 */
#include "integration_harness.h"

#include "await_task.h"
#include "common/common_info_helper.h"
#include "common/encrypt/rsa_encrypt_operator.h"
#include "common/result_map.h"
#include "network/apis/bridge_api_service.h"
#include "network/apis/operator_api_service.h"
#include "network/http/http_util.h"
#include "scoped_env.h"
#include "server/wallet_server.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <algorithm>

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

namespace integration {

// The result ends in a slash, so callers append a relative path directly. The macro has to be a
// string literal, as it is joined with the slash at compile time.
QString assetFolder() {
    return QStringLiteral(OMBRIX_TEST_ASSET_DIR "/");
}

QString daemonFileName() {
    return QStringList{QStringLiteral("ombrix"), QStringLiteral("operator")}.join(QLatin1Char('-'));
}

std::string describe(const QVariantMap& map) {
    return QJsonDocument(QJsonObject::fromVariantMap(map))
        .toJson(QJsonDocument::Compact)
        .toStdString();
}

// Port 0 lets the system choose a port. The listener closes on return, so the number was free at
// that moment but is not reserved. The result is 0 when listening fails.
quint16 freePort() {
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0)) return 0;
    return server.serverPort();
}

// Blocks for up to 200 ms and needs no running event loop, so it can serve as the condition of a
// repeated wait.
bool portAccepts(quint16 port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    const bool connected = socket.waitForConnected(200);
    socket.abort();
    return connected;
}

// Keeps the event loop turning for the given real time, so signals from processes, sockets and
// timers arrive, which a plain sleep would hold back. The short sleep between rounds avoids a busy
// loop. With 0 the deadline has already expired and no events are processed.
void settle(int ms) {
    for (QDeadlineTimer deadline(ms); !deadline.hasExpired(); QThread::msleep(10))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The kernel separates the arguments with NUL bytes; they become spaces and the last one is
// trimmed, so "less\0file\0" reads "less file". Boundaries between arguments are lost. A process
// that is gone gives an empty string.
QString commandLine(qint64 pid) {
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromLocal8Bit(file.readAll().replace('\0', ' ')).trimmed();
}

// A process matches when its command line contains every text, taken literally and not as a
// pattern. Never pass an empty list to code that kills the result: it would match each process
// that has a command line.
QList<qint64> processesMatching(const QStringList& texts) {
    QList<qint64> found;
    const QString self = QString::number(QCoreApplication::applicationPid());
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        // /proc also holds folders that are not processes. The test's own process is left out
        // because callers kill what is found here.
        if (!numeric || entry == self) continue;
        // A zombie has an empty command line, so a process that ended no longer matches.
        const QString line = commandLine(pid);
        if (line.isEmpty()) continue;
        if (std::all_of(texts.begin(), texts.end(),
                        [&](const QString& text) { return line.contains(text); }))
            found.append(pid);
    }
    return found;
}

// SIGKILL cannot be caught or ignored, and the result is not checked, so a process that has
// already ended does no harm. The pid must be positive: kill() reads 0 as the caller's whole
// process group.
void killProcess(qint64 pid) {
    ::kill(pid_t(pid), SIGKILL);
}

void deriveSessionKeys() {
    // The BIP-39 test vector phrase: a fixed, public identity for every test.
    WalletServer::instance().addressWithMnemonic(QStringLiteral(
        "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon "
        "about"));
}

// The session is written only after a reply with status "success"; otherwise the reply goes back
// and this function leaves the session as it was. A missing level in the reply turns into an empty
// map and takes the same early return.
QVariantMap registerOperator(const QString& invitation) {
    CommonInfoHelper& session = CommonInfoHelper::instance();
    const QVariantMap reply = awaitTask(BridgeApiService().register_(invitation));
    const QVariantMap result = reply.value(QStringLiteral("result")).toMap();
    if (result.value(QStringLiteral("status")).toString() != QStringLiteral("success"))
        return reply;
    session.invitationCode = invitation;
    session.operatorUuid = result.value(QStringLiteral("data"))
                               .toMap()
                               .value(QStringLiteral("operator_id"))
                               .toString();
    return reply;
}

// A failed public key request ends the hand-over, and its failure map is returned in place of the
// last call's result.
QVariantMap handOverKeys() {
    OperatorApiService api;
    const QVariantMap publicKey = awaitTask(api.getPublicKey());
    if (isFailure(publicKey)) return publicKey;
    const QString pem = publicKey.value(QStringLiteral("public_key")).toString();
    const CommonInfoHelper& session = CommonInfoHelper::instance();
    const QString main = encryptOperator(pem, session.mainPrivateKey);
    // The order counts: deposit key, withdraw key, then the main key, whose single ciphertext
    // fills both remaining parameters.
    return awaitTask(api.setEncryptedKeys(encryptOperator(pem, session.depositPrivateKey),
                                          encryptOperator(pem, session.withdrawPrivateKey), main,
                                          main));
}

Devnet::Devnet(const QString& token, double paceSeconds, const QString& requestLog) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The tokens travel in the environment, never on a command line.
    env.insert(QStringLiteral("OMBRIX_BRIDGE_TOKEN"), token);
    env.insert(QStringLiteral("OMBRIX_DEVNET_ADMIN_TOKEN"), m_adminToken);
    m_process.setProcessEnvironment(env);
    // With both streams merged, the announcements are found on either one, and output() also holds
    // the error text for a failed start.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    QStringList arguments{QStringLiteral("--port"),        QStringLiteral("0"),
                          QStringLiteral("--pace"),        QString::number(paceSeconds),
                          QStringLiteral("--invitations"), QStringLiteral("1")};
    if (!requestLog.isEmpty()) arguments << QStringLiteral("--request-log") << requestLog;
    m_process.start(QStringLiteral(OMBRIX_TEST_DEVNET_BINARY), arguments);
    static const QRegularExpression listening(QStringLiteral("DEVNET LISTENING (\\d+)"));
    static const QRegularExpression code(QStringLiteral("INVITATION CODE ([A-Z0-9]+)"));
    for (QDeadlineTimer deadline(20000);
         !deadline.hasExpired() && m_process.state() != QProcess::NotRunning;) {
        m_process.waitForReadyRead(100);
        // Both patterns run over all the text so far, because the port and the invitation may
        // arrive in separate reads. The devnet was started with port 0, so its real port is known
        // only from this output.
        const QString text = output();
        const auto port = listening.match(text);
        const auto invitation = code.match(text);
        if (port.hasMatch() && invitation.hasMatch()) {
            m_port = quint16(port.captured(1).toUInt());
            m_invitation = invitation.captured(1);
            return;
        }
    }
}

// Waiting after the kill reaps the child before QProcess is destroyed, which would otherwise warn
// about a process still running.
Devnet::~Devnet() {
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QString Devnet::baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

// readAll() hands out each byte once, so new bytes are added to a buffer that keeps the full text.
// Decoding the whole buffer each time keeps a UTF-8 character intact when two reads split it.
QString Devnet::output() {
    m_output += m_process.readAll();
    return QString::fromUtf8(m_output);
}

// Sends one JSON-RPC call and blocks in a local event loop until the reply finishes; other events
// of the test are still handled meanwhile.
QJsonValue Devnet::rpc(const QString& method, const QJsonValue& params) {
    const QJsonObject call{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                           {QStringLiteral("method"), method},
                           {QStringLiteral("params"), params},
                           {QStringLiteral("id"), 1}};
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(baseUrl() + QStringLiteral("/bridge")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // The admin token opens the bridge's methods as well as the scenario controls.
    request.setRawHeader(QByteArrayLiteral("authorization"), "Bearer " + m_adminToken.toUtf8());
    // The local loop ends only on finished(). A stalled transfer is aborted after this time, which
    // emits that signal, so the loop cannot wait forever.
    request.setTransferTimeout(10000);
    QNetworkReply* reply = network.post(request, QJsonDocument(call).toJson());
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    const QJsonObject answer = QJsonDocument::fromJson(body).object();
    // An RPC error, a broken connection and a body that is not JSON all end up here, since each
    // lacks "result". The test is marked as failed but runs on with an undefined value.
    if (!answer.contains(QStringLiteral("result"))) {
        ADD_FAILURE() << "devnet " << method.toStdString() << ": " << body.toStdString();
        return QJsonValue(QJsonValue::Undefined);
    }
    return answer.value(QStringLiteral("result"));
}

DirectDaemon::DirectDaemon(const QString& home, quint16 port, const QStringList& extraArgs) {
    QDir().mkpath(home);
    // Bridge and explorer come from the environment, as the application passes them on.
    m_process.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(assetFolder() + QStringLiteral("operator_for_mac/") + daemonFileName(),
                    QStringList{QStringLiteral("--home"), home, QStringLiteral("--port"),
                                QString::number(port)} +
                        extraArgs);
    for (QDeadlineTimer deadline(20000);
         !deadline.hasExpired() && m_process.state() != QProcess::NotRunning;) {
        m_process.waitForReadyRead(100);
        // Only the daemon's own announcement sets m_listening; an early exit or the deadline
        // leaves the loop without it, and output() then tells what was printed.
        if (output().contains(QStringLiteral("OPERATOR DAEMON LISTENING"))) {
            m_listening = true;
            return;
        }
    }
}

DirectDaemon::~DirectDaemon() {
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QString DirectDaemon::output() {
    m_output += m_process.readAll();
    return QString::fromUtf8(m_output);
}

// The bridge lives under its own path, while explorer and price requests share the root. Undoing
// this is up to the owner of env: the fixture's TearDown() restores it and resets HttpUtil again.
void pointServicesAt(ScopedEnv& env, const QString& baseUrl) {
    env.set("OMBRIX_BRIDGE_URL", baseUrl + QStringLiteral("/bridge"));
    env.set("OMBRIX_EXPLORER_API_URL", baseUrl);
    env.set("OMBRIX_PRICE_API_URL", baseUrl);
    HttpUtil::resetForTests();
}

} // namespace integration
