#pragma once

#include "network/http/request_interceptors.h"
#include "platform/settings.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QUrl>
#include <qcoro/qcorotask.h>

class QNetworkReply;
struct HttpResponse;

// The bridge client: one per process, configured from the settings when first used.
class HttpUtil {
public:
    static HttpUtil& instance();
    // Drops the instance so the next use reads the settings again.
    static void resetForTests();

    // POSTs the JSON text body to the bridge URL. Completes with a 200/201 reply; throws
    // HttpException otherwise (after the interceptors' toasts and logout).
    QCoro::Task<HttpResponse> post(QByteArray body);

    QUrl baseUrl() const { return m_baseUrl; }

private:
    HttpUtil();

    QUrl m_baseUrl;
    QByteArray m_authorization;
    HttpLimits m_limits;
    RequestInterceptors m_interceptors;
    // Requests still in flight (on the shared manager), for resetForTests.
    QList<QPointer<QNetworkReply>> m_inFlight;
};
