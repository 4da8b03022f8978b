#pragma once

#include "network/http/http_failure.h"
#include "network/http/http_response.h"

#include <QNetworkRequest>
#include <optional>

// The bridge client's hooks around every request. Holds no state.
class RequestInterceptors {
public:
    // Stamps the request with the current epoch milliseconds ("timestamp").
    void onRequest(QNetworkRequest& request) const;
    // A reply whose status passed the 200-299 check: nothing when it is 200 or 201 (continue),
    // otherwise the bad-response failure to reject with (it then goes through onError).
    std::optional<HttpFailure> onResponse(const HttpResponse& response) const;
    // Toasts and the 401 logout by kind; returns the failure to pass on, its underlying error
    // replaced by the HTTP exception's message.
    HttpFailure onError(const HttpFailure& failure) const;

    static inline const QString transportErrorText =
        QStringLiteral("Unknown exception 2. Please try again");
};
