#include "bridge_client.h"

#include "daemon_error.h"
#include "daemon_log.h"

#include <QCoroNetworkReply>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <memory>

Q_LOGGING_CATEGORY(lcBridge, "operator.bridge")

namespace ombrix::daemon {
namespace {

struct ReplyDeleter {
    void operator()(QNetworkReply* reply) const { reply->deleteLater(); }
};
using ReplyPtr = std::unique_ptr<QNetworkReply, ReplyDeleter>;

// What the user asked for, in the words of the window: the method names stay in the log.
QString actionName(const QString& method) {
    static const QHash<QString, QString> names{
        {QStringLiteral("bridge_operatorStake"), QStringLiteral("stake")},
        {QStringLiteral("bridge_operatorUnstake"), QStringLiteral("unstake")},
        {QStringLiteral("bridge_operatorWithdraw"), QStringLiteral("withdrawal")},
        {QStringLiteral("bridge_operatorSetAmountRange"), QStringLiteral("amount range")},
        {QStringLiteral("bridge_operatorSetActive"),
         QStringLiteral("change of the operator's state")},
    };
    return names.value(method, QStringLiteral("request"));
}

// The bridge's reason, said to the user; a reason not known here is passed on as it came.
QString plainReason(const QString& message) {
    static const QHash<QString, QString> known{
        {QStringLiteral("operator has been slashed"),
         QStringLiteral("this operator has been slashed")},
        {QStringLiteral("nothing to withdraw"), QStringLiteral("there is nothing to withdraw")},
        {QStringLiteral("operator not found"), QStringLiteral("it does not know this operator")},
    };
    const QString trimmed = message.trimmed();
    if (trimmed.isEmpty()) return QStringLiteral("it gave no reason");
    return known.value(trimmed, trimmed.left(200));
}

int httpStatus(QNetworkReply* reply) {
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// Far above any honest reply; a larger one is aborted rather than held.
constexpr qint64 kMaxReplyBytes = 8 * 1024 * 1024;

// Redirects are never followed: the token would travel to wherever the peer points.
QNetworkRequest peerRequest(const QUrl& url) {
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    return request;
}

// How a reply went: the limits it ran into, and its body in the pieces it came in (one growing
// array would be copied as it grows) until the whole of it is joined.
struct Transfer {
    bool timedOut = false;
    bool tooLarge = false;
    QList<QByteArray> pieces;
    qint64 received = 0;
    QByteArray body;
};

// How much a reply may hold unread: the network thread reads no further ahead.
constexpr qint64 kReadAheadBytes = 256 * 1024;

// Aborts the reply at the deadline, which counts from its start however the data trickles in,
// or once it announces or brings more than the cap. The body is taken as it arrives and counted
// there: with an unbounded read buffer a chunked reply piled up faster than a queued abort
// could stop it.
std::shared_ptr<Transfer> bound(QNetworkReply* reply, int timeoutMs) {
    auto transfer = std::make_shared<Transfer>();
    // Queued: the awaiting coroutine must not resume inside the reply's own signal.
    const auto stop = [reply] {
        QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
    };
    const auto tooLarge = [transfer, stop] {
        transfer->tooLarge = true;
        transfer->pieces.clear();
        stop();
    };
    auto* deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, reply, [transfer, stop] {
        transfer->timedOut = true;
        stop();
    });
    deadline->start(timeoutMs);
    // Set again once the request is under way: a POST starts later, on the network thread, and
    // misses a size given before.
    const auto limitReadAhead = [reply] { reply->setReadBufferSize(kReadAheadBytes); };
    limitReadAhead();
    QObject::connect(reply, &QNetworkReply::socketStartedConnecting, reply, limitReadAhead);
    QObject::connect(reply, &QNetworkReply::requestSent, reply, limitReadAhead);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, transfer, tooLarge] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (!transfer->tooLarge && length.isValid() && length.toLongLong() > kMaxReplyBytes)
            tooLarge();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, transfer, tooLarge] {
        if (transfer->tooLarge || transfer->timedOut) {
            reply->skip(reply->bytesAvailable());
            return;
        }
        QByteArray piece = reply->readAll();
        transfer->received += piece.size();
        transfer->pieces.append(std::move(piece));
        if (transfer->received > kMaxReplyBytes) tooLarge();
    });
    QObject::connect(reply, &QNetworkReply::finished, deadline, &QTimer::stop);
    return transfer;
}

// Takes what the reply still holds once it has ended, and joins the body.
void takeRest(QNetworkReply* reply, Transfer& transfer) {
    if (transfer.tooLarge || transfer.timedOut) return;
    QByteArray rest = reply->readAll();
    transfer.received += rest.size();
    if (transfer.received > kMaxReplyBytes) {
        transfer.tooLarge = true;
        transfer.pieces.clear();
        return;
    }
    transfer.pieces.append(std::move(rest));
    transfer.body.reserve(qsizetype(transfer.received));
    for (const QByteArray& piece : std::as_const(transfer.pieces))
        transfer.body += piece;
    transfer.pieces.clear();
}

void refuseBeyondLimits(const Transfer& hit, const QString& peer, ErrorCode code, int timeoutMs) {
    if (hit.tooLarge)
        throw DaemonError(code, QStringLiteral("%1 reply larger than %2 bytes, not read")
                                    .arg(peer)
                                    .arg(kMaxReplyBytes));
    if (hit.timedOut)
        throw DaemonError(
            code, QStringLiteral("%1 did not answer within %2 ms").arg(peer).arg(timeoutMs));
}

// A 3xx answer is a failure of its own, logged with where it pointed.
void refuseRedirect(QNetworkReply* reply, const QString& peer, ErrorCode code) {
    const int status = httpStatus(reply);
    if (status < 300 || status > 399) return;
    const QUrl location = reply->header(QNetworkRequest::LocationHeader).toUrl();
    const QUrl target = location.isEmpty() ? QUrl() : reply->url().resolved(location);
    const QString host =
        target.host().isEmpty()
            ? QStringLiteral("nowhere")
            : target.host() + (target.port() < 0
                                   ? QString()
                                   : QLatin1Char(':') + QString::number(target.port()));
    qCWarning(lcBridge).noquote() << QStringLiteral("%1 redirect not followed: HTTP %2 to %3")
                                         .arg(peer)
                                         .arg(status)
                                         .arg(host.left(256));
    throw DaemonError(
        code,
        QStringLiteral("%1 answered HTTP %2 (a redirect, not followed)").arg(peer).arg(status));
}

// Outside the coroutine: GCC 12 miscompiles braced lists that live across a co_await.
QByteArray requestBody(const QString& method, const QJsonValue& params, int id) {
    const QJsonObject envelope{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                               {QStringLiteral("method"), method},
                               {QStringLiteral("params"), params},
                               {QStringLiteral("id"), id}};
    return QJsonDocument(envelope).toJson(QJsonDocument::Compact);
}

} // namespace

BridgeClient::BridgeClient(const DaemonConfig& config, QNetworkAccessManager* network)
    : m_config(config), m_network(network) {}

QCoro::Task<QJsonValue> BridgeClient::call(QString method, QJsonValue params) {
    if (!m_config.bridgeProblem.isEmpty())
        throw DaemonError(ErrorCode::BridgeUnavailable, m_config.bridgeProblem);

    const QByteArray body = requestBody(method, params, m_nextId++);
    QNetworkRequest request = peerRequest(m_config.bridgeUrl);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader(QByteArrayLiteral("authorization"),
                         QByteArrayLiteral("Bearer ") + m_config.bridgeToken);

    ReplyPtr reply(m_network->post(request, body));
    const std::shared_ptr<Transfer> hit = bound(reply.get(), m_config.networkTimeoutMs);
    co_await reply.get();
    takeRest(reply.get(), *hit);

    refuseBeyondLimits(*hit, QStringLiteral("bridge"), ErrorCode::BridgeUnavailable,
                       m_config.networkTimeoutMs);
    refuseRedirect(reply.get(), QStringLiteral("bridge"), ErrorCode::BridgeUnavailable);
    const int status = httpStatus(reply.get());
    if (status == 401)
        throw DaemonError(ErrorCode::BridgeRefused,
                          QStringLiteral("the bridge refused the API token (HTTP 401)"));
    if (reply->error() != QNetworkReply::NoError && status == 0)
        throw DaemonError(ErrorCode::BridgeUnavailable,
                          QStringLiteral("bridge unreachable: ") + reply->errorString());
    if (status < 200 || status > 299)
        throw DaemonError(ErrorCode::BridgeUnavailable,
                          QStringLiteral("bridge answered HTTP %1 to %2").arg(status).arg(method));

    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(hit->body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        throw DaemonError(ErrorCode::BridgeUnavailable,
                          QStringLiteral("bridge sent a malformed reply to ") + method);
    const QJsonObject object = document.object();
    const QJsonValue error = object.value(QStringLiteral("error"));
    if (!error.isUndefined() && !error.isNull()) {
        const QJsonObject errorObject = error.toObject();
        const QString message = errorObject.value(QStringLiteral("message")).toString();
        qCInfo(lcBridge).noquote()
            << "bridge refused" << method + QStringLiteral(":") << logText(message)
            << "(bridge code" << errorObject.value(QStringLiteral("code")).toInteger() << ")";
        QString reason = plainReason(message);
        if (reason.endsWith(QLatin1Char('.'))) reason.chop(1);
        throw DaemonError(
            ErrorCode::BridgeRefused,
            QStringLiteral("The bridge refused the %1: %2.").arg(actionName(method), reason));
    }
    if (!object.contains(QStringLiteral("result")))
        throw DaemonError(ErrorCode::BridgeUnavailable,
                          QStringLiteral("bridge reply to %1 has no result").arg(method));
    co_return object.value(QStringLiteral("result"));
}

QCoro::Task<qint64> BridgeClient::addressBalance(QString address) {
    if (!m_config.explorerProblem.isEmpty())
        throw DaemonError(ErrorCode::ExplorerUnavailable, m_config.explorerProblem);

    QUrl url = m_config.explorerUrl;
    QString path = url.path();
    if (path.endsWith(QLatin1Char('/'))) path.chop(1);
    url.setPath(path + QStringLiteral("/api/v2/address/") + address);
    ReplyPtr reply(m_network->get(peerRequest(url)));
    const std::shared_ptr<Transfer> hit = bound(reply.get(), m_config.networkTimeoutMs);
    co_await reply.get();
    takeRest(reply.get(), *hit);

    refuseBeyondLimits(*hit, QStringLiteral("explorer"), ErrorCode::ExplorerUnavailable,
                       m_config.networkTimeoutMs);
    refuseRedirect(reply.get(), QStringLiteral("explorer"), ErrorCode::ExplorerUnavailable);
    const int status = httpStatus(reply.get());
    if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299)
        throw DaemonError(ErrorCode::ExplorerUnavailable,
                          QStringLiteral("explorer unreachable: ") + reply->errorString());
    const QJsonDocument document = QJsonDocument::fromJson(hit->body);
    const QJsonValue balance = document.object().value(QStringLiteral("balance"));
    bool ok = false;
    // Blockbook sends satoshis as a decimal string.
    const qint64 satoshis = balance.isString()   ? balance.toString().toLongLong(&ok)
                            : balance.isDouble() ? balance.toInteger(-1)
                                                 : -1;
    if (balance.isDouble()) ok = satoshis >= 0;
    if (!ok || satoshis < 0)
        throw DaemonError(ErrorCode::ExplorerUnavailable,
                          QStringLiteral("explorer sent no usable balance for ") + address);
    co_return satoshis;
}

} // namespace ombrix::daemon
