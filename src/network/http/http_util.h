#pragma once

#include "network/http/request_interceptors.h"

#include <QByteArray>
#include <QPointer>
#include <QUrl>
#include <qcoro/qcorotask.h>

class QNetworkAccessManager;
struct HttpResponse;

// The bridge client: one per process, configured from the settings when first used.
class HttpUtil {
public:
    static HttpUtil& instance();
    // Drops the instance so the next use reads the settings again.
    static void resetForTests();

    ~HttpUtil();

    // POSTs the JSON text body to the bridge URL. Completes with a 200/201 reply; throws
    // HttpException otherwise (after the interceptors' toasts and logout).
    QCoro::Task<HttpResponse> post(QByteArray body);

    QUrl baseUrl() const { return m_baseUrl; }

private:
    HttpUtil();

    QPointer<QNetworkAccessManager> m_manager;
    QUrl m_baseUrl;
    QByteArray m_authorization;
    int m_connectTimeoutMs = 0;
    int m_receiveTimeoutMs = 0;
    RequestInterceptors m_interceptors;
};
