#pragma once

#include "network/http/http_response.h"

#include <QString>
#include <QUrl>
#include <optional>

enum class HttpFailureKind {
    ConnectionTimeout,
    SendTimeout,
    ReceiveTimeout,
    BadCertificate,
    BadResponse,
    Cancel,
    ConnectionError,
    Unknown,
};

// Why a request did not succeed. Never carries request headers (the bridge token).
struct HttpFailure {
    HttpFailureKind kind = HttpFailureKind::Unknown;
    QUrl url;
    // Present when a reply arrived (bad response).
    std::optional<HttpResponse> response;
    // What went wrong, for people; may be empty.
    QString message;
    // The underlying error's text: Qt's error string at first, the HTTP exception's
    // message once the bridge's error hook has passed the failure on.
    QString error;

    // The text callers show and return: the message, or "error message" when there is none.
    QString text() const;

    static QString kindName(HttpFailureKind kind);
    // A reply arrived with a status that is not accepted.
    static HttpFailure badResponse(const HttpResponse& response);
};
