#include "bridge_client.h"

#include "daemon_error.h"

#include <QCoroNetworkReply>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <memory>

namespace ombrix::daemon {
namespace {

struct ReplyDeleter {
    void operator()(QNetworkReply* reply) const { reply->deleteLater(); }
};
using ReplyPtr = std::unique_ptr<QNetworkReply, ReplyDeleter>;

int httpStatus(QNetworkReply* reply) {
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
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
    QNetworkRequest request(m_config.bridgeUrl);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader(QByteArrayLiteral("authorization"),
                         QByteArrayLiteral("Bearer ") + m_config.bridgeToken);
    request.setTransferTimeout(m_config.networkTimeoutMs);

    ReplyPtr reply(m_network->post(request, body));
    co_await reply.get();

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
    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        throw DaemonError(ErrorCode::BridgeUnavailable,
                          QStringLiteral("bridge sent a malformed reply to ") + method);
    const QJsonObject object = document.object();
    const QJsonValue error = object.value(QStringLiteral("error"));
    if (!error.isUndefined() && !error.isNull()) {
        const QJsonObject errorObject = error.toObject();
        const QString message = errorObject.value(QStringLiteral("message")).toString();
        throw DaemonError(
            ErrorCode::BridgeRefused,
            QStringLiteral("bridge refused %1: %2")
                .arg(method, message.isEmpty() ? QStringLiteral("no reason given") : message));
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
    QNetworkRequest request(url);
    request.setTransferTimeout(m_config.networkTimeoutMs);

    ReplyPtr reply(m_network->get(request));
    co_await reply.get();

    const int status = httpStatus(reply.get());
    if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299)
        throw DaemonError(ErrorCode::ExplorerUnavailable,
                          QStringLiteral("explorer unreachable: ") + reply->errorString());
    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll());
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
