/*
 * Sends each bridge call as one POST and turns its outcome into a response or an HttpException.
 * post() builds the request from values the constructor took from the settings, lets the
 * interceptors stamp it and hands the reply to HttpTransfer. A failed status and a failed transfer
 * meet in one variable, so onError runs once per failed call. The list of replies exists so that
 * resetForTests can end those still running.
 */
#include "network/http/http_util.h"

#include "network/http/http_exception.h"
#include "network/http/http_transfer.h"
#include "network/http/network_access.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <memory>

namespace {
std::unique_ptr<HttpUtil> g_instance;
}

HttpUtil& HttpUtil::instance() {
    if (!g_instance) g_instance.reset(new HttpUtil());
    return *g_instance;
}

void HttpUtil::resetForTests() {
    // Requests still in flight end now, cancelled, while the client they run on still exists:
    // dropped with the manager, they would leave their callers suspended for good.
    if (g_instance)
        for (const QPointer<QNetworkReply>& reply : std::as_const(g_instance->m_inFlight))
            if (reply) reply->abort();
    g_instance.reset();
}

HttpUtil::HttpUtil()
    : m_baseUrl(AppSettings::bridgeUrl()),
      m_authorization("Bearer " + AppSettings::bridgeToken().toUtf8()),
      m_limits(AppSettings::bridgeHttpLimits()) {}

QCoro::Task<HttpResponse> HttpUtil::post(QByteArray body) {
    // Fails before any request is made. The kind Unknown matches no case in onError, so this
    // raises neither a toast nor a logout.
    if (m_baseUrl.isEmpty()) {
        HttpFailure failure;
        failure.kind = HttpFailureKind::Unknown;
        failure.message = QStringLiteral(
            "No usable bridge URL: it must use https unless the host is a loopback address");
        throw HttpException(m_interceptors.onError(failure));
    }

    QNetworkRequest request(m_baseUrl);
    request.setRawHeader(QByteArrayLiteral("content-type"), QByteArrayLiteral("application/json"));
    request.setRawHeader(QByteArrayLiteral("accept"), QByteArrayLiteral("application/json"));
    request.setRawHeader(QByteArrayLiteral("authorization"), m_authorization);
    request.setRawHeader(QByteArrayLiteral("en"), QByteArrayLiteral("en"));
    m_interceptors.onRequest(request);

    QNetworkReply* reply = NetworkAccess::manager().post(request, body);
    // Replies deleted since the last call have become null pointers; clearing them keeps the list
    // from growing with every request.
    m_inFlight.removeAll(nullptr);
    m_inFlight.append(reply);
    // Copied: resetForTests may drop this client while the request is still in flight.
    const HttpLimits limits = m_limits;
    const RequestInterceptors interceptors = m_interceptors;
    std::optional<HttpFailure> failure;
    try {
        HttpResponse response = co_await HttpTransfer::run(reply, limits);
        // Both checks count: 404 fails here, while 204 passes this range and is then turned down
        // by onResponse.
        if (response.statusCode < 200 || response.statusCode > 299)
            failure = HttpFailure::badResponse(response);
        else
            failure = interceptors.onResponse(response);
        if (!failure) co_return response;
    } catch (const HttpException& e) {
        failure = e.failure();
    }
    // Reached only with failure set, by a status check or by the catch. Thrown inside the try,
    // this exception would land in that same catch.
    throw HttpException(interceptors.onError(*failure));
}
