#include "network/apis/operator_api_service.h"

#include "network/apis/operator_cookie.h"

#include "common/common_info_helper.h"
#include "common/display_text.h"
#include "common/operator_health.h"
#include "common/satoshis.h"
#include "common/toast.h"
#include "network/apis/pending_task_list.h"
#include "network/http/http_exception.h"
#include "network/http/json_text.h"
#include "network/http/plain_http_client.h"
#include "platform/listening_socket_owners.h"
#include "platform/logging.h"
#include "platform/scheduler.h"
#include "platform/settings.h"

#include <QDateTime>
#include <unistd.h>

namespace {

// JsonText::object takes members already written as JSON, so texts must pass through here, while
// numbers go in as their digits.
QByteArray str(const QString& text) {
    return JsonText::value(text);
}

// An absent member, which QVariantMap::value returns as an invalid variant, counts as null just
// like a null value.
bool isNull(const QVariant& value) {
    return !value.isValid() || value.isNull();
}

// The operator identifier as a JSON number, or null when it is not a decimal integer.
QByteArray operatorId() {
    // An operatorUuid of "42" gives 42 and "4a" gives null, so the member is present in the body
    // either way.
    bool ok = false;
    const qlonglong id = CommonInfoHelper::instance().operatorUuid.toLongLong(&ok, 10);
    return ok ? QByteArray::number(id) : QByteArrayLiteral("null");
}

QByteArray operatorIdBody() {
    return JsonText::object({{QStringLiteral("operator_id"), operatorId()}});
}

// The count of the daemon's starts and ends (OperatorHealth::daemonChanges) at which the
// daemon's port was last found held by this user alone; none while that is not known.
std::optional<quint64> portOursAt;

// The uid of another account's listener on the daemon's port, if any. The daemon may have
// ended and someone else taken its port: such a listener gets no request, the cookie least of
// all. Asked again after the daemon started or ended and after a request that got no reply.
std::optional<uint> foreignListener(quint16 port) {
    const quint64 changes = OperatorHealth::instance().daemonChanges();
    // While portOursAt is empty this comparison is false, so the first request looks the port up.
    if (portOursAt == changes) return std::nullopt;
    const QList<uint> owners = ListeningSocketOwners::of(port);
    const uint self = uint(::getuid());
    // One foreign uid is enough to refuse, even when this user listens on the port as well: with
    // owners 501 and 502 and self 501, the result is 502.
    for (const uint uid : owners)
        if (uid != self) return uid;
    // Nobody listening says nothing of who will: asked again next time.
    if (!owners.isEmpty()) portOursAt = changes;
    return std::nullopt;
}

// Timestamp for the diagnostic lines, taken from the Scheduler's clock.
QString now() {
    return QDateTime::fromMSecsSinceEpoch(Scheduler::instance().nowMs())
        .toString(Qt::ISODateWithMs);
}

} // namespace

// The parameters are taken by value because the coroutine outlives the call expression: references
// to the callers' temporaries would dangle after the first co_await. An empty overlay means that
// no loading toast is shown and none is dismissed.
QCoro::Task<QVariantMap> OperatorApiService::call(QString path, std::optional<QByteArray> body,
                                                  QString overlay, QString label, bool taskList) {
    if (!overlay.isEmpty()) Toast::showLoading(overlay);
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(AppSettings::operatorPort());
    url.setPath(path);

    // Not only before the key hand-over: the next request after the daemon's end would carry
    // the cookie to whoever holds the port then.
    if (const std::optional<uint> owner = foreignListener(quint16(url.port()))) {
        qCWarning(lcNetwork).noquote()
            << QStringLiteral("%1 not sent: 127.0.0.1:%2 is held by uid %3, not by this user's "
                              "daemon")
                   .arg(label)
                   .arg(url.port())
                   .arg(*owner);
        // Nothing was sent, yet the daemon counts as not answering, since whoever holds the port
        // is not this user's daemon.
        OperatorHealth::instance().peerAnswered(OperatorHealth::Peer::Daemon, false);
        // Taken down before responseDataIntercept raises its error toast. The text passed there is
        // not a map, so it comes back under "error".
        if (!overlay.isEmpty()) Toast::dismiss();
        co_return responseDataIntercept(
            QStringLiteral("the daemon's port is held by another user's process"), label);
    }

    // A daemon that writes no cookie gets the plain request.
    const std::optional<QByteArray> token = OperatorCookie::read();
    PlainHttpClient::RawHeaders headers;
    if (token) headers.append({QByteArrayLiteral("Authorization"), "Bearer " + *token});

    PlainHttpClient client(AppSettings::operatorHttpLimits());
    QVariant value;
    // Stays true when an error status came back. It turns false only for a failure without any
    // response, and that decides both the health report and whether the port is looked up again.
    bool reached = true;
    std::optional<PendingTaskList> tasks;
    // Declared outside the try because the log excerpt below still needs the bytes after response
    // has gone out of scope.
    QByteArray replyBody;
    try {
        // For a task list the last argument is false and response.data is not used; the body is
        // read from its bytes below.
        const HttpResponse response = co_await client.post(url, body, headers, !taskList);
        if (taskList) {
            // A long task list read straight from the body: decoded into maps it would take
            // tens of megabytes and most of a second.
            replyBody = response.body;
            tasks = PendingTaskList::readReply(replyBody);
            // A body that PendingTaskList cannot read takes the general way: it is decoded here
            // and judged by responseDataIntercept like any other reply.
            if (!tasks) value = JsonText::decode(replyBody);
        } else {
            value = response.data;
        }
    } catch (const HttpException& e) {
        // A plain text rather than a map, which makes responseDataIntercept treat it as a failure.
        value = e.text();
        reached = e.failure().response.has_value();
        const auto& response = e.failure().response;
        // A 401 counts as reached, so the reset further down does not run for it; the port's owner
        // must be marked for a new lookup here.
        if (response && response->statusCode == 401) {
            portOursAt.reset();
            qCWarning(lcNetwork).noquote()
                << "the daemon refused " + label + ": " +
                       (token ? QStringLiteral("the token in ") + OperatorCookie::path() +
                                    QStringLiteral(" did not match its cookie (was it started "
                                                   "anew, or is another daemon on the port?)")
                              : QStringLiteral("no cookie at ") + OperatorCookie::path() +
                                    QStringLiteral(", and this daemon asks for one"));
        }
    }
    OperatorHealth::instance().peerAnswered(OperatorHealth::Peer::Daemon, reached);
    // Without a reply the daemon may be gone before daemonChanges() has counted its end, so the
    // stored finding no longer holds.
    if (!reached) portOursAt.reset();
    if (!overlay.isEmpty()) Toast::dismiss();
    // Set only when readReply took the body, so this path returns the tasks without the status and
    // data checks of responseDataIntercept.
    if (tasks) {
        qCDebug(lcNetwork).noquote() << "return>>>>>>>>" + now();
        qCDebug(lcNetwork).noquote() << "Operator ----- " + label + "------" +
                                            logExcerpt(replyBody) +
                                            QStringLiteral(" (%1 tasks)").arg(tasks->size());
        co_return QVariantMap{{QStringLiteral("tasks"), tasks->toVariant()}};
    }
    co_return responseDataIntercept(value, label);
}

// The cases are tried in order: not a map, no status, a status of false, then the payload. Just a
// Bool false is a refusal; a status of any other type or value goes on to "data". A failure gives
// a map with "error", and a success gives the members of "data" themselves, without the envelope
// around them.
QVariantMap OperatorApiService::responseDataIntercept(const QVariant& value, const QString& label) {
    if (value.metaType().id() != QMetaType::QVariantMap) {
        // Failure texts from call arrive here as well. The user sees the fixed toast, while the
        // actual text goes to the log and to the caller under "error".
        const QString text = JsonText::toText(value);
        Toast::showErrorToast(notAnObjectText);
        qCDebug(lcNetwork).noquote()
            << "Operator catch error ----- " + label + "------" + logExcerpt(text);
        return {{QStringLiteral("error"), text}};
    }
    const QVariantMap reply = value.toMap();
    const QString replyText = JsonText::toText(reply);
    const QVariant status = reply.value(QStringLiteral("status"));
    if (isNull(status)) {
        Toast::showErrorToast(noStatusText);
        qCDebug(lcNetwork).noquote()
            << "Operator error ----- " + label + "------" + logExcerpt(replyText);
        // The caller gets a fixed word here; what the daemon really sent is found in the log
        // excerpt alone.
        return {{QStringLiteral("error"), QStringLiteral("error")}};
    }
    if (status.metaType().id() == QMetaType::Bool && !status.toBool()) {
        const QVariant message = reply.value(QStringLiteral("message"));
        const QVariant code = reply.value(QStringLiteral("code"));
        // Only the daemon's message is cut: the code after it always shows.
        Toast::showErrorToast(DisplayText::peerExcerpt(JsonText::toText(message)) + " - code (" +
                              JsonText::toText(code) + ")");
        qCDebug(lcNetwork).noquote()
            << "Operator status error ----- " + label + "------" + logExcerpt(replyText);
        // A refusal stays a failure when the daemon gives no message: fall back to its code.
        QVariant error = message;
        // With {"status": false, "code": 7} the error becomes "code 7"; with neither message nor
        // code it is the word "error".
        if (isNull(error))
            error = isNull(code) ? QVariant(QStringLiteral("error"))
                                 : QVariant(QStringLiteral("code %1").arg(JsonText::toText(code)));
        return {{QStringLiteral("error"), error}};
    }
    qCDebug(lcNetwork).noquote() << "return>>>>>>>>" + now();
    qCDebug(lcNetwork).noquote() << "Operator ----- " + label + "------" + logExcerpt(replyText);
    const QVariant data = reply.value(QStringLiteral("data"));
    // Success without a payload is an empty map, which callers can tell from a failure by the
    // absence of "error".
    if (isNull(data)) return {};
    // Calls itself with a text, which is not a map, so the second pass ends in the first branch
    // and goes no deeper.
    if (data.metaType().id() != QMetaType::QVariantMap)
        return responseDataIntercept(QStringLiteral("\"data\" is not a JSON object: %1")
                                         .arg(logExcerpt(JsonText::toText(data))),
                                     label);
    return data.toMap();
}

// Like most of its siblings it returns the task of call instead of awaiting it. The empty overlay
// keeps the request free of a loading toast, though a failure still raises an error toast.
QCoro::Task<QVariantMap> OperatorApiService::getPublicKey() {
    return call(QStringLiteral("/operator/get_public_key"), QByteArrayLiteral("{}"), {},
                QStringLiteral("get_public_key"));
}

// The four texts are told apart by position alone. As they share one type, two swapped arguments
// would compile and send the keys under each other's names.
QCoro::Task<QVariantMap> OperatorApiService::setEncryptedKeys(QString pegin, QString pegout,
                                                              QString splitter, QString auth) {
    const QByteArray body = JsonText::object({
        {QStringLiteral("encrypted_pegin_sk"), str(pegin)},
        {QStringLiteral("encrypted_pegout_sk"), str(pegout)},
        {QStringLiteral("encrypted_splitter_sk"), str(splitter)},
        {QStringLiteral("encrypted_auth_sk"), str(auth)},
    });
    return call(QStringLiteral("/operator/set_encrypted_keys"), body, {},
                QStringLiteral("set_encrypted_keys"));
}

// Passes no body at all, unlike pause and resume, which send an empty object.
QCoro::Task<QVariantMap> OperatorApiService::stake() {
    return call(QStringLiteral("/operator/stake"), std::nullopt, QStringLiteral("staking..."),
                QStringLiteral("stake"));
}

QCoro::Task<QVariantMap> OperatorApiService::unStake() {
    // The address is read when the call is made, so a later change to the shared info does not
    // affect this request.
    const QByteArray body = JsonText::object(
        {{QStringLiteral("operator_addr"), str(CommonInfoHelper::instance().mainAddress)}});
    return call(QStringLiteral("/operator/unstake"), body, QStringLiteral("unstaking..."),
                QStringLiteral("unstake"));
}

QCoro::Task<QVariantMap> OperatorApiService::pauseReceiveTask() {
    return call(QStringLiteral("/operator/pause"), QByteArrayLiteral("{}"),
                QStringLiteral("pauseing..."), QStringLiteral("pause"));
}

QCoro::Task<QVariantMap> OperatorApiService::startReceiveTask() {
    return call(QStringLiteral("/operator/resume"), QByteArrayLiteral("{}"),
                QStringLiteral("starting..."), QStringLiteral("resume"));
}

QCoro::Task<QVariantMap> OperatorApiService::submitAmountRange(double maxSupportAmount,
                                                               double minSupportAmount) {
    const std::optional<qint64> maxSats = Satoshis::fromCoins(maxSupportAmount);
    const std::optional<qint64> minSats = Satoshis::fromCoins(minSupportAmount);
    if (!maxSats || !minSats) {
        // Nothing is sent for an amount that has no whole number of satoshis.
        co_return responseDataIntercept(
            QStringLiteral("the range %1 to %2 is not a pair of amounts in satoshis")
                .arg(minSupportAmount)
                .arg(maxSupportAmount),
            QStringLiteral("submit_amount_range"));
    }
    const QByteArray body = JsonText::object({
        {QStringLiteral("id"), operatorId()},
        {QStringLiteral("address"), str(CommonInfoHelper::instance().mainAddress)},
        {QStringLiteral("maxSupportAmount"), QByteArray::number(*maxSats)},
        {QStringLiteral("minSupportAmount"), QByteArray::number(*minSats)},
    });
    // This method awaits call itself, so that it can log the time on both sides. The span covers
    // the port check and the cookie read as well as the request.
    qCDebug(lcNetwork).noquote() << "send>>>>>>>>" + now();
    const QVariantMap result =
        co_await call(QStringLiteral("/operator/submit_amount_range"), body,
                      QStringLiteral("setting..."), QStringLiteral("submit_amount_range"));
    qCDebug(lcNetwork).noquote() << "get>>>>>>>>" + now();
    co_return result;
}

QCoro::Task<QVariantMap> OperatorApiService::getProcessingStats() {
    return call(QStringLiteral("/operator/processing_stats"), operatorIdBody(), {},
                QStringLiteral("processing_stats"));
}

QCoro::Task<QVariantMap> OperatorApiService::getEarnings() {
    return call(QStringLiteral("/operator/earnings"), operatorIdBody(), {},
                QStringLiteral("earnings"));
}

QCoro::Task<QVariantMap> OperatorApiService::getBalanceDetails() {
    return call(QStringLiteral("/operator/address_balance_details"), operatorIdBody(), {},
                QStringLiteral("address_balance_details"));
}

QCoro::Task<QVariantMap> OperatorApiService::getUtxoStats() {
    return call(QStringLiteral("/operator/address_utxo_stats"), operatorIdBody(), {},
                QStringLiteral("address_utxo_stats"));
}

// The final true selects the task-list path of call; without it the whole list would be decoded
// into maps.
QCoro::Task<QVariantMap> OperatorApiService::getPeginTasks() {
    return call(QStringLiteral("/operator/pending_pegin_tasks"), operatorIdBody(), {},
                QStringLiteral("pending_pegin_tasks"), true);
}

QCoro::Task<QVariantMap> OperatorApiService::getPegoutTasks() {
    return call(QStringLiteral("/operator/pending_pegout_tasks"), operatorIdBody(), {},
                QStringLiteral("pending_pegout_tasks"), true);
}

QCoro::Task<QVariantMap> OperatorApiService::collectUtxos(QString receiverAddress) {
    // The receiver is the caller's choice, unlike in unStake, which sends the stored main address.
    const QByteArray body =
        JsonText::object({{QStringLiteral("receiver_address"), str(receiverAddress)}});
    // The label appears in log lines alone, so it need not match the path.
    return call(QStringLiteral("/operator/collect_utxos"), body, QStringLiteral("withdraw..."),
                QStringLiteral("collectUtxos"));
}
