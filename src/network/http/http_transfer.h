#pragma once

#include "network/http/http_response.h"
#include "platform/settings.h"

#include <QNetworkReply>
#include <qcoro/qcorotask.h>

// Carries one QNetworkReply to its end within its client's limits and sorts the outcome: a
// reply that arrived (any status) or an HttpException saying why none did.
//
// The limits are wall-clock timers and a byte count: the connect time-out runs until Qt
// reports the request written (the connection stands by then); the deadline runs to the last
// byte from the start, or from the connection where the limits say so, and never restarts;
// the body is read as it arrives, and a reply that announces or sends more than the cap is
// aborted. A limit of 0 means none.
class HttpTransfer {
public:
    // Takes ownership of reply. Without decodeJson the response's data stays null, for a caller
    // that reads the body in its own way.
    static QCoro::Task<HttpResponse> run(QNetworkReply* reply, HttpLimits limits,
                                         bool decodeJson = true);

    // How much the reply may hold unread; the network thread reads no further ahead.
    static constexpr qint64 readAheadBytes = 256 * 1024;
};
