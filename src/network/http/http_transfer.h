#pragma once

#include "network/http/http_response.h"

#include <QNetworkReply>
#include <qcoro/qcorotask.h>

// Carries one QNetworkReply to its end and sorts the outcome: a reply that arrived (any
// status) or an HttpException saying why none did.
//
// Time-outs, when given, are plain wall-clock timers: the connect time-out runs until Qt
// reports the request written (the connection stands by then); from there the receive
// time-out runs and restarts whenever reply bytes arrive.
class HttpTransfer {
public:
    // Takes ownership of reply. A time-out of 0 means none. Without decodeJson the response's
    // data stays null, for a caller that reads the body in its own way.
    static QCoro::Task<HttpResponse> run(QNetworkReply* reply, int connectTimeoutMs = 0,
                                         int receiveTimeoutMs = 0, bool decodeJson = true);
};
