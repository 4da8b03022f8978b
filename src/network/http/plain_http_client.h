#pragma once

#include "network/http/http_response.h"

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QPair>
#include <QUrl>
#include <optional>
#include <qcoro/qcorotask.h>

// A client with Qt's defaults for one call: no headers of ours, no time-outs, no hooks.
class PlainHttpClient {
public:
    // Complete with a 2xx reply; throw HttpException otherwise.
    QCoro::Task<HttpResponse> get(QUrl url);
    using RawHeaders = QList<QPair<QByteArray, QByteArray>>;

    // A body is sent as application/json; without one nothing is sent and no content type set.
    // Headers are the caller's own (none by default). Without decodeJson a 2xx reply comes
    // with its body alone (data null).
    QCoro::Task<HttpResponse> post(QUrl url, std::optional<QByteArray> jsonBody = std::nullopt,
                                   RawHeaders headers = {}, bool decodeJson = true);

private:
    QCoro::Task<HttpResponse> finish(QNetworkReply* reply, bool decodeJson = true);

    QNetworkAccessManager m_manager;
};
