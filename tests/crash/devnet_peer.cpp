/*
 * Starts a local devnet process, learns its port from its output, and then drives it with blocking
 * JSON-RPC requests. The constructor does the launch and the wait; the other methods need the port
 * it found, so a caller checks started() first. Requests go through call(), which the helpers for
 * state, funding, invitations and stakes wrap into one-line questions. The same object builds the
 * environment that points an application at this devnet.
 */
#include "devnet_peer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QUuid>

DevnetPeer::DevnetPeer(const QString& bridgeToken, const QString& folder)
    : m_bridgeToken(bridgeToken), m_adminToken(QUuid::createUuid().toString(QUuid::WithoutBraces)) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The tokens travel in the environment, never on a command line.
    env.insert(QStringLiteral("OMBRIX_BRIDGE_TOKEN"), bridgeToken);
    env.insert(QStringLiteral("OMBRIX_DEVNET_ADMIN_TOKEN"), m_adminToken);
    m_process.setProcessEnvironment(env);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // Port 0 lets the system pick a free port, so the real number is known only from the line the
    // devnet prints.
    m_process.start(QStringLiteral(OMBRIX_TEST_DEVNET_BINARY),
                    {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--pace"),
                     QStringLiteral("0"), QStringLiteral("--invitations"), QStringLiteral("0"),
                     QStringLiteral("--state"), folder + QStringLiteral("/devnet-state.json"),
                     QStringLiteral("--request-log"),
                     folder + QStringLiteral("/devnet-requests.log")});
    static const QRegularExpression listening(QStringLiteral("DEVNET LISTENING (\\d+)"));
    // The wait ends at the port, after 20 s, or as soon as the process is gone. In the last two
    // cases m_port stays 0, which is what started() reports as a failure.
    for (QDeadlineTimer deadline(20000);
         !deadline.hasExpired() && m_process.state() != QProcess::NotRunning;) {
        m_process.waitForReadyRead(100);
        const auto port = listening.match(output());
        if (port.hasMatch()) {
            m_port = quint16(port.captured(1).toUInt());
            return;
        }
    }
}

DevnetPeer::~DevnetPeer() {
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

// Usable only after started(): without a port the URL ends in ":0".
QString DevnetPeer::baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

// Starts from the caller's environment and replaces single entries. The application gets the
// bridge token but not the admin token, which stays with this object for its own calls.
QProcessEnvironment DevnetPeer::applicationEnvironment(const QString& home,
                                                       const QString& configHome,
                                                       quint16 operatorPort) const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    env.insert(QStringLiteral("OMBRIX_OPERATOR_PORT"), QString::number(operatorPort));
    env.insert(QStringLiteral("OMBRIX_BRIDGE_TOKEN"), m_bridgeToken);
    const QString base = baseUrl();
    env.insert(QStringLiteral("OMBRIX_BRIDGE_URL"), base + QStringLiteral("/bridge"));
    env.insert(QStringLiteral("OMBRIX_EXPLORER_API_URL"), base);
    env.insert(QStringLiteral("OMBRIX_PRICE_API_URL"), base);
    env.insert(QStringLiteral("OMBRIX_EXPLORER_WEB_URL"), base);
    env.insert(QStringLiteral("OMBRIX_OPERATOR_PACE"), QStringLiteral("0.2"));
    env.insert(QStringLiteral("OMBRIX_OPERATOR_STEPS"), QStringLiteral("5"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), env.contains(QStringLiteral("DISPLAY"))
                                                      ? QStringLiteral("xcb")
                                                      : QStringLiteral("offscreen"));
    return env;
}

QString DevnetPeer::output() {
    // The raw bytes are kept and decoded as a whole each time, so a character split between two
    // reads still comes out right.
    m_output += m_process.readAll();
    return QString::fromUtf8(m_output);
}

QJsonValue DevnetPeer::call(const QString& method, const QJsonValue& params, QString* error) {
    const QJsonObject call{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                           {QStringLiteral("method"), method},
                           {QStringLiteral("params"), params},
                           {QStringLiteral("id"), 1}};
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(baseUrl() + QStringLiteral("/bridge")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader(QByteArrayLiteral("authorization"), "Bearer " + m_adminToken.toUtf8());
    // A devnet that accepts the request and then stays silent would hold the event loop below
    // forever; the timeout also ends in finished().
    request.setTransferTimeout(20000);
    QNetworkReply* reply = network.post(request, QJsonDocument(call).toJson());
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    const QJsonObject answer = QJsonDocument::fromJson(body).object();
    // Tests for the key, not its value: a "result" of null is a valid answer. A body that is not
    // JSON parses to an empty object and lands here too.
    if (!answer.contains(QStringLiteral("result"))) {
        if (error) *error = method + QStringLiteral(": ") + QString::fromUtf8(body.left(400));
        return QJsonValue(QJsonValue::Undefined);
    }
    return answer.value(QStringLiteral("result"));
}

// A failed call gives an empty object, the same as a state with nothing in it.
QJsonObject DevnetPeer::state() {
    return call(QStringLiteral("admin_state"), QJsonArray()).toObject();
}

QString DevnetPeer::newInvitation() {
    return call(QStringLiteral("admin_createInvitation"), QJsonArray())
        .toObject()
        .value(QStringLiteral("code"))
        .toString();
}

// One request per step, each answered before the next is sent; a count of 0 sends none.
void DevnetPeer::advance(int steps) {
    for (int i = 0; i < steps; ++i)
        call(QStringLiteral("admin_advance"), QJsonArray());
}

void DevnetPeer::fund(const QString& address, qint64 satoshis) {
    call(QStringLiteral("admin_fund"),
         QJsonArray{QJsonObject{{QStringLiteral("address"), address},
                                {QStringLiteral("amount"), satoshis}}});
}

QString DevnetPeer::stakeStatus(const QString& mainAddress) {
    const QJsonArray records = call(QStringLiteral("bridge_queryOperatorStakeStatus"),
                                    QJsonObject{{QStringLiteral("operator_addr"), mainAddress}})
                                   .toArray();
    // With several records the last one counts. A failed query also ends as an empty array, so ""
    // can mean no stake or no answer.
    return records.isEmpty()
               ? QString()
               : records.last().toObject().value(QStringLiteral("stake_status")).toString();
}

qint64 DevnetPeer::balance(const QString& address) {
    // An address the devnet does not list reads as 0, and so does a failed call.
    return state().value(QStringLiteral("balances")).toObject().value(address).toInteger();
}
