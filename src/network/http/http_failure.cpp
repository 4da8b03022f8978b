/*
 * Gives failures their wording and builds the one for a reply whose status is refused.
 */
#include "network/http/http_failure.h"

QString HttpFailure::text() const {
    return message.isEmpty() ? QStringLiteral("error message") : message;
}

QString HttpFailure::kindName(HttpFailureKind kind) {
    switch (kind) {
    case HttpFailureKind::ConnectionTimeout: return QStringLiteral("connection timeout");
    case HttpFailureKind::SendTimeout: return QStringLiteral("send timeout");
    case HttpFailureKind::ReceiveTimeout: return QStringLiteral("receive timeout");
    case HttpFailureKind::BadCertificate: return QStringLiteral("bad certificate");
    case HttpFailureKind::BadResponse: return QStringLiteral("bad response");
    case HttpFailureKind::Cancel: return QStringLiteral("cancel");
    case HttpFailureKind::ConnectionError: return QStringLiteral("connection error");
    // There is no default case, so a compiler can warn about a kind added without a name; Unknown
    // and values outside the enum share the return below.
    case HttpFailureKind::Unknown: break;
    }
    return QStringLiteral("unknown");
}

HttpFailure HttpFailure::badResponse(const HttpResponse& response) {
    HttpFailure failure;
    failure.kind = HttpFailureKind::BadResponse;
    failure.url = response.url;
    // A copy with body and decoded data, so the failure stands apart from the caller's response.
    failure.response = response;
    QString status = QString::number(response.statusCode);
    // 404 with "Not Found" reads "404 Not Found"; without a phrase, as in HTTP/2, just "404".
    if (!response.reasonPhrase.isEmpty()) status += QLatin1Char(' ') + response.reasonPhrase;
    failure.message = QStringLiteral("Bad response: HTTP status %1").arg(status);
    failure.error = failure.message;
    return failure;
}
