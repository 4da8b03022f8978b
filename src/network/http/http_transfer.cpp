#include "network/http/http_transfer.h"

#include "network/http/http_exception.h"
#include "network/http/json_text.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <memory>
#include <optional>
#include <qcoro/qcoronetworkreply.h>

namespace {

struct DeleteLater {
    void operator()(QObject* object) const {
        if (object) object->deleteLater();
    }
};

struct Timeouts {
    int connectMs = 0;
    int receiveMs = 0;
};

struct TimeoutState {
    bool sent = false;
    std::optional<HttpFailureKind> expired;
};

// Status errors of Qt (4xx/5xx) come with the reply; everything else means no usable reply.
bool isHttpStatusError(QNetworkReply::NetworkError error) {
    const int code = int(error);
    return error == QNetworkReply::NoError || (code >= 201 && code <= 299) ||
           (code >= 401 && code <= 499);
}

HttpFailure transportFailure(QNetworkReply* reply, const TimeoutState& state,
                             const Timeouts& timeouts) {
    HttpFailure failure;
    failure.url = reply->url();
    failure.error = reply->errorString();
    const QNetworkReply::NetworkError error = reply->error();
    const int code = int(error);

    if (state.expired || error == QNetworkReply::TimeoutError) {
        const HttpFailureKind kind = state.expired ? *state.expired
                                     : state.sent  ? HttpFailureKind::ReceiveTimeout
                                                   : HttpFailureKind::ConnectionTimeout;
        failure.kind = kind;
        if (kind == HttpFailureKind::ReceiveTimeout)
            failure.message =
                QStringLiteral("Receive timeout: no response within %1 ms").arg(timeouts.receiveMs);
        else
            failure.message = QStringLiteral("Connection timeout: no connection within %1 ms")
                                  .arg(timeouts.connectMs);
        return failure;
    }
    switch (error) {
    case QNetworkReply::OperationCanceledError:
        failure.kind = HttpFailureKind::Cancel;
        failure.message = QStringLiteral("Request cancelled");
        return failure;
    case QNetworkReply::SslHandshakeFailedError:
        failure.kind = HttpFailureKind::BadCertificate;
        failure.message = QStringLiteral("Bad certificate: %1").arg(reply->errorString());
        return failure;
    default: break;
    }
    // Qt's connection (1-99) and proxy (101-199) groups: refused, unreachable, not resolved.
    if ((code >= 1 && code <= 99) || (code >= 101 && code <= 199)) {
        failure.kind = HttpFailureKind::ConnectionError;
        failure.message = QStringLiteral("Connection error: %1").arg(reply->errorString());
        return failure;
    }
    failure.kind = HttpFailureKind::Unknown;
    failure.message = QStringLiteral("Request failed: %1").arg(reply->errorString());
    return failure;
}

} // namespace

QCoro::Task<HttpResponse> HttpTransfer::run(QNetworkReply* rawReply, int connectTimeoutMs,
                                            int receiveTimeoutMs, bool decodeJson) {
    const Timeouts timeouts{connectTimeoutMs, receiveTimeoutMs};
    std::unique_ptr<QNetworkReply, DeleteLater> reply(rawReply);
    auto state = std::make_shared<TimeoutState>();

    if (timeouts.connectMs > 0 || timeouts.receiveMs > 0) {
        // Owned by the reply so that no signal outlives either of them.
        auto* timer = new QTimer(rawReply);
        timer->setSingleShot(true);
        QPointer<QNetworkReply> guard(rawReply);
        QObject::connect(timer, &QTimer::timeout, rawReply, [state, guard] {
            state->expired =
                state->sent ? HttpFailureKind::ReceiveTimeout : HttpFailureKind::ConnectionTimeout;
            // Queued: the waiting coroutine must not resume inside the timer's own signal.
            QMetaObject::invokeMethod(
                guard,
                [guard] {
                    if (guard) guard->abort();
                },
                Qt::QueuedConnection);
        });
        const auto receivePhase = [state, timer, timeouts] {
            state->sent = true;
            if (timeouts.receiveMs > 0)
                timer->start(timeouts.receiveMs);
            else
                timer->stop();
        };
        QObject::connect(rawReply, &QNetworkReply::requestSent, timer, receivePhase);
        QObject::connect(rawReply, &QNetworkReply::metaDataChanged, timer, receivePhase);
        QObject::connect(rawReply, &QNetworkReply::downloadProgress, timer, receivePhase);
        if (timeouts.connectMs > 0)
            timer->start(timeouts.connectMs);
        else
            receivePhase();
        QObject::connect(rawReply, &QNetworkReply::finished, timer, &QTimer::stop);
    }

    co_await rawReply;

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!state->expired && status.isValid() && isHttpStatusError(reply->error())) {
        HttpResponse response;
        response.url = reply->url();
        response.statusCode = status.toInt();
        response.reasonPhrase =
            reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString().trimmed();
        response.body = reply->readAll();
        if (decodeJson) response.data = JsonText::decode(response.body);
        co_return response;
    }
    throw HttpException(transportFailure(reply.get(), *state, timeouts));
}
