#pragma once

#include "network/http/http_response.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QUrl>
#include <optional>
#include <qcoro/qcorotask.h>

// A client with Qt's defaults for one call: no headers of ours, no time-outs, no hooks.
class PlainHttpClient {
public:
    // Complete with a 2xx reply; throw HttpException otherwise.
    QCoro::Task<HttpResponse> get(QUrl url);
    // A body is sent as application/json; without one nothing is sent and no content type set.
    QCoro::Task<HttpResponse> post(QUrl url, std::optional<QByteArray> jsonBody = std::nullopt);

private:
    QCoro::Task<HttpResponse> finish(QNetworkReply* reply);

    QNetworkAccessManager m_manager;
};
