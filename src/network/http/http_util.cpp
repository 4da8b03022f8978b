#include "network/http/http_util.h"

#include "network/http/http_exception.h"
#include "network/http/http_transfer.h"
#include "platform/settings.h"

#include <QCoreApplication>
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
    if (g_instance && g_instance->m_manager)
        for (QNetworkReply* reply : g_instance->m_manager->findChildren<QNetworkReply*>())
            reply->abort();
    g_instance.reset();
}

HttpUtil::HttpUtil()
    // Parented to the application so it goes before the application does.
    : m_manager(new QNetworkAccessManager(QCoreApplication::instance())),
      m_baseUrl(AppSettings::bridgeUrl()),
      m_authorization("Bearer " + AppSettings::bridgeToken().toUtf8()),
      m_connectTimeoutMs(AppSettings::httpConnectTimeoutMs()),
      m_receiveTimeoutMs(AppSettings::httpReceiveTimeoutMs()) {}

HttpUtil::~HttpUtil() {
    delete m_manager;
}

QCoro::Task<HttpResponse> HttpUtil::post(QByteArray body) {
    if (m_baseUrl.isEmpty() || !m_manager) {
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

    QNetworkReply* reply = m_manager->post(request, body);
    std::optional<HttpFailure> failure;
    try {
        HttpResponse response =
            co_await HttpTransfer::run(reply, m_connectTimeoutMs, m_receiveTimeoutMs);
        if (response.statusCode < 200 || response.statusCode > 299)
            failure = HttpFailure::badResponse(response);
        else
            failure = m_interceptors.onResponse(response);
        if (!failure) co_return response;
    } catch (const HttpException& e) {
        failure = e.failure();
    }
    throw HttpException(m_interceptors.onError(*failure));
}
