#pragma once

#include "network/http/http_response.h"
#include "platform/settings.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>
#include <optional>
#include <qcoro/qcorotask.h>

class QNetworkReply;

// A client for one call: no headers of ours and no hooks, on the shared network manager,
// within the limits of the peer it talks to.
class PlainHttpClient {
public:
    explicit PlainHttpClient(HttpLimits limits) : m_limits(limits) {}

    // Complete with a 2xx reply; throw HttpException otherwise.
    QCoro::Task<HttpResponse> get(QUrl url);
    using RawHeaders = QList<QPair<QByteArray, QByteArray>>;

    // A body is sent as application/json; without one nothing is sent and no content type set.
    // Headers are the caller's own (none by default). Without decodeJson a 2xx reply comes
    // with its body alone (data null).
    QCoro::Task<HttpResponse> post(QUrl url, std::optional<QByteArray> jsonBody = std::nullopt,
                                   RawHeaders headers = {}, bool decodeJson = true);

private:
    static QCoro::Task<HttpResponse> finish(QNetworkReply* reply, HttpLimits limits,
                                            bool decodeJson = true);

    HttpLimits m_limits;
};
