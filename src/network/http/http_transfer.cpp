/*
 * Waits for one network reply as a coroutine, under time limits and a size cap, and ends in a
 * response or a thrown HttpException. Signal handlers on the reply gather the body and record in a
 * shared TransferState why they stopped it. They never end the wait themselves: they queue an
 * abort, the reply finishes, and the coroutine resumes. It then judges that state before the
 * reply's own error, which after an abort says only that the request was cancelled.
 */
#include "network/http/http_transfer.h"

#include "network/http/http_exception.h"
#include "network/http/json_text.h"
#include "platform/logging.h"

#include <QList>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <optional>
#include <qcoro/qcoronetworkreply.h>

namespace {

// Deletion waits for the event loop, so a coroutine that ends while the reply's code is still on
// the call stack does not destroy it there.
struct DeleteLater {
    void operator()(QObject* object) const {
        if (object) object->deleteLater();
    }
};

// Shared by the coroutine and the reply's handlers. The handlers live until the reply's deferred
// deletion, which comes after the coroutine has ended, so each holds its own reference.
struct TransferState {
    // The request went out: the connection stands.
    bool connected = false;
    // Set by the first timer to run out and not changed afterwards; empty while neither has.
    std::optional<HttpFailureKind> expired;
    // The deadline ran out (rather than the connect time-out).
    bool deadline = false;
    bool tooLarge = false;
    // The body as it came. A length announced within the cap is read straight into one array
    // of that size (inOne); otherwise the body is kept in the pieces it came in: one growing
    // array would be copied as it grows, and a reply that runs past the cap is never joined.
    QList<QByteArray> chunks;
    bool inOne = false;
    qint64 received = 0;
};

// Status errors of Qt (4xx/5xx) come with the reply; everything else means no usable reply.
bool isHttpStatusError(QNetworkReply::NetworkError error) {
    // Qt numbers errors caused by a 4xx status from 201 and by a 5xx status from 401: 404 gives
    // 203, 503 gives 403.
    const int code = int(error);
    return error == QNetworkReply::NoError || (code >= 201 && code <= 299) ||
           (code >= 401 && code <= 499);
}

QString hostAndPort(const QUrl& url) {
    // Also the outcome for the empty URL of a redirect without a Location.
    if (url.host().isEmpty()) return QStringLiteral("nowhere");
    return url.port() < 0 ? url.host()
                          : url.host() + QLatin1Char(':') + QString::number(url.port());
}

// Fills in what the headers tell; body and data stay empty for the caller to set. Without a status
// line the code is 0.
HttpResponse responseOf(QNetworkReply* reply) {
    HttpResponse response;
    response.url = reply->url();
    response.statusCode = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    response.reasonPhrase =
        reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString().trimmed();
    return response;
}

// The order of the checks matters: the size cap and the timers end a reply through abort(), so
// their marks in the state are looked at before Qt's error code.
HttpFailure transportFailure(QNetworkReply* reply, const TransferState& state,
                             const HttpLimits& limits) {
    HttpFailure failure;
    failure.url = reply->url();
    failure.error = reply->errorString();
    const QNetworkReply::NetworkError error = reply->error();
    const int code = int(error);

    if (state.tooLarge) {
        // A reply arrived, but not one to read: it fails as a malformed one does.
        failure.kind = HttpFailureKind::Unknown;
        failure.response = responseOf(reply);
        failure.message =
            QStringLiteral("Reply too large: more than %1 bytes").arg(limits.maxReplyBytes);
        failure.error = failure.message;
        return failure;
    }
    if (state.expired || error == QNetworkReply::TimeoutError) {
        // A timer's own verdict comes first. When Qt itself reports the time-out, the kind depends
        // on whether the connection stood.
        const HttpFailureKind kind = state.expired     ? *state.expired
                                     : state.connected ? HttpFailureKind::ReceiveTimeout
                                                       : HttpFailureKind::ConnectionTimeout;
        failure.kind = kind;
        if (state.deadline)
            failure.message = QStringLiteral("Timeout: the reply did not end within %1 ms")
                                  .arg(limits.deadlineMs);
        else
            failure.message = QStringLiteral("Connection timeout: no connection within %1 ms")
                                  .arg(limits.connectTimeoutMs);
        return failure;
    }
    // Cancellation (5) and a failed TLS handshake (6) lie inside the 1-99 group tested below, so
    // they are picked out first.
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

// Owns the reply from the first line on. The limits are taken by value, so they live in the
// coroutine's frame across the wait. A 404 is returned as a response, not thrown.
QCoro::Task<HttpResponse> HttpTransfer::run(QNetworkReply* rawReply, HttpLimits limits,
                                            bool decodeJson) {
    std::unique_ptr<QNetworkReply, DeleteLater> reply(rawReply);
    auto state = std::make_shared<TransferState>();
    QPointer<QNetworkReply> guard(rawReply);

    // Queued: the waiting coroutine must not resume inside one of the reply's own signals.
    const auto stop = [guard] {
        // The abort runs on a later turn of the event loop, when the reply may be gone; the guard
        // is then null and nothing happens.
        QMetaObject::invokeMethod(
            guard,
            [guard] {
                if (guard) guard->abort();
            },
            Qt::QueuedConnection);
    };
    // A cap of 0 or less means no cap. A body of exactly the cap passes: with 1000, the 1001st
    // byte is the first too many.
    const auto overCap = [limits](qint64 bytes) {
        return limits.maxReplyBytes > 0 && bytes > limits.maxReplyBytes;
    };

    // Timers are the reply's children, so that no signal outlives either of them.
    auto* connectTimer = new QTimer(rawReply);
    connectTimer->setSingleShot(true);
    QObject::connect(connectTimer, &QTimer::timeout, rawReply, [state, stop] {
        // The abort is only queued, so the other timer can still fire before it runs; the first
        // verdict is kept.
        if (state->expired) return;
        state->expired = HttpFailureKind::ConnectionTimeout;
        stop();
    });
    auto* deadline = new QTimer(rawReply);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, rawReply, [state, stop] {
        if (state->expired) return;
        // A deadline counted from the start of the request can run out before there is a
        // connection.
        state->expired =
            state->connected ? HttpFailureKind::ReceiveTimeout : HttpFailureKind::ConnectionTimeout;
        state->deadline = true;
        stop();
    });
    const auto connected = [state, connectTimer, deadline, limits] {
        if (state->connected) return;
        state->connected = true;
        connectTimer->stop();
        // Started once, never again: a reply that trickles is cut all the same.
        if (limits.deadlineFromConnection && limits.deadlineMs > 0)
            deadline->start(limits.deadlineMs);
    };
    // Either signal proves the connection, and the handler acts on the first one only.
    QObject::connect(rawReply, &QNetworkReply::requestSent, connectTimer, connected);
    QObject::connect(rawReply, &QNetworkReply::metaDataChanged, connectTimer, connected);
    if (limits.connectTimeoutMs > 0) connectTimer->start(limits.connectTimeoutMs);
    if (!limits.deadlineFromConnection && limits.deadlineMs > 0) deadline->start(limits.deadlineMs);

    // Set again once the request is under way: a POST starts later, on the network thread, and
    // misses a size given before.
    const auto limitReadAhead = [rawReply] { rawReply->setReadBufferSize(readAheadBytes); };
    // With a bounded buffer Qt stops reading from the socket until the handlers below take bytes
    // out, so the cap can act before a large body has piled up in memory.
    limitReadAhead();
    QObject::connect(rawReply, &QNetworkReply::socketStartedConnecting, rawReply, limitReadAhead);
    QObject::connect(rawReply, &QNetworkReply::requestSent, rawReply, limitReadAhead);
    QObject::connect(
        rawReply, &QNetworkReply::metaDataChanged, rawReply, [state, stop, overCap, rawReply] {
            const QVariant length = rawReply->header(QNetworkRequest::ContentLengthHeader);
            if (!length.isValid() || state->tooLarge) return;
            // An announced length over the cap ends the transfer before its body is read.
            if (overCap(length.toLongLong())) {
                state->tooLarge = true;
                // The array is made once, and not after pieces have been kept, since this signal
                // can come more than once.
                stop();
            } else if (length.toLongLong() > 0 && state->chunks.isEmpty()) {
                QByteArray whole;
                whole.reserve(qsizetype(length.toLongLong()));
                state->chunks.append(std::move(whole));
                state->inOne = true;
            }
        });
    QObject::connect(
        rawReply, &QNetworkReply::readyRead, rawReply, [state, stop, overCap, rawReply] {
            // Bytes that arrive before the queued abort runs are dropped, so a condemned reply
            // takes no more memory.
            if (state->tooLarge || state->expired) {
                rawReply->skip(rawReply->bytesAvailable());
                return;
            }
            if (state->inOne) {
                // Into the array made for the announced length: no piece to copy.
                QByteArray& whole = state->chunks.first();
                const qsizetype at = whole.size();
                // Grow by what is available, read, then trim to what came: 4000 bytes held and
                // 1500 available make 5500, and a read of 1200 trims that to 5200. A failed read
                // (-1) counts as 0.
                whole.resize(at + qsizetype(rawReply->bytesAvailable()));
                const qint64 read =
                    std::max<qint64>(rawReply->read(whole.data() + at, whole.size() - at), 0);
                whole.resize(at + qsizetype(read));
                state->received += read;
            } else {
                QByteArray chunk = rawReply->readAll();
                state->received += chunk.size();
                state->chunks.append(std::move(chunk));
            }
            // Counts bytes received, so it also covers a reply that announced no length or a wrong
            // one.
            if (overCap(state->received)) {
                state->tooLarge = true;
                state->chunks.clear();
                stop();
            }
        });
    QObject::connect(rawReply, &QNetworkReply::finished, rawReply, [connectTimer, deadline] {
        // The coroutine may resume later than this signal; a timer firing in between would mark a
        // finished reply as expired.
        connectTimer->stop();
        deadline->stop();
    });

    co_await rawReply;

    if (!state->tooLarge && !state->expired) {
        // Takes what no readyRead handler has read. It becomes a piece of its own, even beside the
        // array made for an announced length.
        QByteArray rest = reply->readAll();
        state->received += rest.size();
        if (!rest.isEmpty()) state->chunks.append(std::move(rest));
        if (overCap(state->received)) {
            // No abort is needed here: the reply has already finished.
            state->tooLarge = true;
            state->chunks.clear();
        }
    }
    // Not valid when no HTTP status arrived, as with a refused connection; such a reply goes on to
    // the throw.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!state->tooLarge && !state->expired && status.isValid() &&
        isHttpStatusError(reply->error())) {
        HttpResponse response = responseOf(reply.get());
        // A redirect is handed to the caller like any other response; the log gets hosts and ports
        // only, not paths or queries.
        if (response.statusCode >= 300 && response.statusCode <= 399) {
            const QUrl location = reply->header(QNetworkRequest::LocationHeader).toUrl();
            const QUrl target = location.isEmpty() ? QUrl() : reply->url().resolved(location);
            qCWarning(lcNetwork).noquote()
                << logExcerpt(QStringLiteral("redirect not followed: HTTP %1 from %2 to %3")
                                  .arg(response.statusCode)
                                  .arg(hostAndPort(reply->url()), hostAndPort(target)));
        }
        // A single piece is moved, not copied. Several are joined into one array reserved at the
        // full size, and none leaves the body empty.
        if (state->chunks.size() == 1) {
            response.body = std::move(state->chunks.first());
        } else {
            response.body.reserve(state->received);
            for (const QByteArray& chunk : std::as_const(state->chunks))
                response.body += chunk;
        }
        state->chunks.clear();
        if (decodeJson) response.data = JsonText::decode(response.body);
        co_return response;
    }
    if (state->tooLarge)
        qCWarning(lcNetwork).noquote()
            << QStringLiteral("reply from %1 cut off: more than %2 bytes")
                   .arg(hostAndPort(reply->url()))
                   .arg(limits.maxReplyBytes);
    // The failure is built while the reply still exists; unwinding then schedules its deletion.
    throw HttpException(transportFailure(reply.get(), *state, limits));
}
