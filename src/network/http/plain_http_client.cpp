#include "network/http/plain_http_client.h"

#include "network/http/http_exception.h"
#include "network/http/http_transfer.h"
#include "network/http/json_text.h"

#include <QNetworkRequest>

QCoro::Task<HttpResponse> PlainHttpClient::get(QUrl url) {
    return finish(m_manager.get(QNetworkRequest(url)));
}

QCoro::Task<HttpResponse> PlainHttpClient::post(QUrl url, std::optional<QByteArray> jsonBody,
                                                RawHeaders headers, bool decodeJson) {
    QNetworkRequest request(url);
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    if (jsonBody)
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QByteArrayLiteral("application/json"));
    return finish(m_manager.post(request, jsonBody.value_or(QByteArray())), decodeJson);
}

QCoro::Task<HttpResponse> PlainHttpClient::finish(QNetworkReply* reply, bool decodeJson) {
    HttpResponse response = co_await HttpTransfer::run(reply, 0, 0, decodeJson);
    if (response.statusCode < 200 || response.statusCode > 299) {
        // A failure's text is read from the decoded body, whoever asked.
        if (!decodeJson) response.data = JsonText::decode(response.body);
        throw HttpException(HttpFailure::badResponse(response));
    }
    co_return response;
}
