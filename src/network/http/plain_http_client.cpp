#include "network/http/plain_http_client.h"

#include "network/http/http_exception.h"
#include "network/http/http_transfer.h"
#include "network/http/json_text.h"
#include "network/http/network_access.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>

QCoro::Task<HttpResponse> PlainHttpClient::get(QUrl url) {
    return finish(NetworkAccess::manager().get(QNetworkRequest(url)), m_limits);
}

QCoro::Task<HttpResponse> PlainHttpClient::post(QUrl url, std::optional<QByteArray> jsonBody,
                                                RawHeaders headers, bool decodeJson) {
    QNetworkRequest request(url);
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    QNetworkAccessManager& manager = NetworkAccess::manager();
    if (!jsonBody)
        // Without an upload at all: a POST with an empty one never reports itself sent, and the
        // connect time-out would run on while the peer works.
        return finish(manager.sendCustomRequest(request, QByteArrayLiteral("POST")), m_limits,
                      decodeJson);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    return finish(manager.post(request, *jsonBody), m_limits, decodeJson);
}

QCoro::Task<HttpResponse> PlainHttpClient::finish(QNetworkReply* reply, HttpLimits limits,
                                                  bool decodeJson) {
    HttpResponse response = co_await HttpTransfer::run(reply, limits, decodeJson);
    if (response.statusCode < 200 || response.statusCode > 299) {
        // A failure's text is read from the decoded body, whoever asked.
        if (!decodeJson) response.data = JsonText::decode(response.body);
        throw HttpException(HttpFailure::badResponse(response));
    }
    co_return response;
}
