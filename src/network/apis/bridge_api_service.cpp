/*
 * Sends JSON-RPC requests to the bridge and turns each reply, or its failure, into a map or a
 * stake status. A request method encodes its params and awaits call(), which catches HTTP
 * exceptions into an Outcome and reports to OperatorHealth whether the bridge answered. For the
 * map results, finish() then runs a BridgeReply reader over the body and folds transport and reply
 * errors into one error map. The stake query handles its Outcome itself, because it also stores
 * the stake's id and amount in CommonInfoHelper, which supplies the addresses sent.
 */
#include "network/apis/bridge_api_service.h"

#include "common/common_info_helper.h"
#include "common/display_text.h"
#include "common/operator_health.h"
#include "common/result_map.h"
#include "common/toast.h"
#include "network/apis/bridge_reply.h"
#include "network/http/http_exception.h"
#include "network/http/http_util.h"
#include "network/http/json_rpc_envelope.h"
#include "network/http/json_text.h"
#include "platform/logging.h"

#include <optional>

namespace {

// The array and object builders take fragments that are already encoded, so a plain string has to
// pass through here first.
QByteArray str(const QString& text) {
    return JsonText::value(text);
}

// Tests the exact type, because toMap() on a value of another type quietly gives an empty map and
// would hide a malformed reply.
bool isMap(const QVariant& v) {
    return v.metaType().id() == QMetaType::QVariantMap;
}

// A decoded reply body, or the transport failure's text.
struct Outcome {
    QVariant body;
    // Set when the post threw; body then stays an invalid QVariant, so test this before reading
    // body.
    std::optional<QString> failure;
};

// Both parameters are taken by value so that they live in the coroutine's frame while the post is
// suspended.
QCoro::Task<Outcome> call(QString method, QByteArray params) {
    Outcome outcome;
    bool reached = true;
    try {
        const HttpResponse response =
            co_await HttpUtil::instance().post(JsonRpcEnvelope::build(method, params));
        outcome.body = response.data;
    } catch (const HttpException& e) {
        outcome.failure = e.text();
        // An exception that carries a response still means the bridge was reached; only one
        // without a response counts as unreachable.
        reached = e.failure().response.has_value();
    }
    OperatorHealth::instance().peerAnswered(OperatorHealth::Peer::Bridge, reached);
    co_return outcome;
}

QString resultText(const QVariant& body) {
    return logExcerpt(JsonText::toText(body.toMap().value(QStringLiteral("result"))));
}

// The map a method completes with: what reader makes of the body, or {"error": text}
// (with the method's own toast when it shows one).
QVariantMap finish(const Outcome& outcome, QVariantMap (*reader)(const QVariant&), bool toast) {
    // Either source of failure ends up here: a transport failure skips the reader, and a reader's
    // BridgeReply::Error is caught below. The toast gets the excerpt, while the map is built from
    // the full text.
    QString failure;
    if (outcome.failure) {
        failure = *outcome.failure;
    } else {
        try {
            return reader(outcome.body);
        } catch (const BridgeReply::Error& e) {
            failure = e.text();
        }
    }
    if (toast) Toast::showErrorToast(DisplayText::peerExcerpt(failure));
    return errorResult(failure);
}

} // namespace

QCoro::Task<QVariantMap> BridgeApiService::register_(QString invitationCode) {
    const CommonInfoHelper& info = CommonInfoHelper::instance();
    qCDebug(lcNetwork).noquote() << ">>>>>" + info.mainAddress;
    Toast::showLoading();
    const QByteArray params = JsonText::array({JsonText::object({
        {QStringLiteral("invitation_code"), str(invitationCode)},
        {QStringLiteral("auth_address"), str(info.mainAddress)},
        {QStringLiteral("pegin_address"), str(info.depositAddress)},
        {QStringLiteral("pegout_address"), str(info.withdrawAddress)},
        {QStringLiteral("public_key"), str(info.mainPublicKey)},
    })});
    const Outcome outcome = co_await call(QStringLiteral("bridge_operatorRegister"), params);
    // Reached after a failed post too, since call() returns HTTP failures instead of throwing
    // them. It runs before finish(), which may raise an error toast of its own.
    Toast::dismiss();
    co_return finish(outcome, BridgeReply::wholeBody, true);
}

QCoro::Task<QVariantMap> BridgeApiService::invitationStatus(QString code) {
    Toast::showLoading();
    // Params are built outside the co_await expression: GCC mishandles initializer lists there.
    const QByteArray params = JsonText::array({str(code)});
    const Outcome outcome =
        co_await call(QStringLiteral("bridge_operatorInvitationStatus"), params);
    Toast::dismiss();
    co_return finish(outcome, BridgeReply::wholeBody, true);
}

QCoro::Task<QVariantMap> BridgeApiService::queryOperatorInfo() {
    const QByteArray params = JsonText::array({str(CommonInfoHelper::instance().mainAddress)});
    const Outcome outcome = co_await call(QStringLiteral("bridge_queryOperatorInfo"), params);
    if (!outcome.failure)
        qCDebug(lcNetwork).noquote()
            << "<<<>>bridge_queryOperatorInfo>>>>" + resultText(outcome.body);
    // The last argument turns off the toast, so the returned map and the warning below carry the
    // failure.
    const QVariantMap info = finish(outcome, BridgeReply::objectResult, false);
    // Nobody is told of a failed query (the dashboard keeps what it knows), so the log says why.
    if (isFailure(info))
        qCWarning(lcNetwork).noquote()
            << "operator information not read: " + logExcerpt(info.value("error").toString());
    co_return info;
}

QCoro::Task<QVariantMap> BridgeApiService::queryBridgeOperatorInfo() {
    Toast::showLoading();
    const QByteArray params = JsonText::array({str(QString())});
    const Outcome outcome = co_await call(QStringLiteral("bridge_queryBridgeOperatorInfo"), params);
    Toast::dismiss();
    if (!outcome.failure)
        qCDebug(lcNetwork).noquote()
            << "<<<>>bridge_queryBridgeOperatorInfo>>>>" + resultText(outcome.body);
    co_return finish(outcome, BridgeReply::objectResult, true);
}

// Wraps readStake() so that each of its exits, the STAKE_NON of a failure included, is reported to
// OperatorHealth in one place.
QCoro::Task<STAKE_STATUS> BridgeApiService::queryStake() {
    const STAKE_STATUS status = co_await readStake();
    OperatorHealth::instance().stakeStatusSeen(status);
    co_return status;
}

QCoro::Task<STAKE_STATUS> BridgeApiService::readStake() {
    CommonInfoHelper& info = CommonInfoHelper::instance();
    // Here params is the object itself, not an array holding one as in register_().
    const QByteArray params =
        JsonText::object({{QStringLiteral("operator_addr"), str(info.mainAddress)}});
    const Outcome outcome =
        co_await call(QStringLiteral("bridge_queryOperatorStakeStatus"), params);
    QString failure;
    if (outcome.failure) {
        failure = *outcome.failure;
    } else {
        qCDebug(lcNetwork).noquote() << "object>>>>>" + logExcerpt(JsonText::toText(outcome.body));
        try {
            const std::optional<BridgeReply::StakeRecord> record =
                BridgeReply::firstStakeRecord(outcome.body);
            // A reply without a record is a normal answer, not a failure: no toast, and the stored
            // stake id and amount stay as they were.
            if (!record) co_return STAKE_STATUS::STAKE_TO_BE;
            // Stored before the status is looked at: the first record's id, whatever its state.
            info.stakeTxId = record->txId;
            // A record without an amount leaves the earlier stored one in place.
            if (record->amount) info.stakeAmount = record->amount;
            co_return record->status;
        } catch (const BridgeReply::Error& e) {
            failure = e.text();
        }
    }
    Toast::showErrorToast(DisplayText::peerExcerpt(failure));
    // Transport and reader failures both end here, which keeps a failed query distinct from
    // STAKE_TO_BE, the answer for no record.
    co_return STAKE_STATUS::STAKE_NON;
}

BridgeApiService::InvitationStatus
BridgeApiService::readInvitationStatus(const QVariantMap& answer) {
    const QVariant result = answer.value(QStringLiteral("result"));
    if (!isMap(result)) {
        // Status stays empty on this path, so isInvalid(), isValid() and isRegistered() are all
        // false and only problem tells what happened.
        InvitationStatus invitation;
        invitation.problem = QStringLiteral("Unexpected bridge reply: \"result\" is not an object");
        return invitation;
    }
    return readInvitationResult(result.toMap());
}

BridgeApiService::InvitationStatus
BridgeApiService::readInvitationResult(const QVariantMap& result) {
    InvitationStatus invitation;
    invitation.result = result;
    invitation.status = result.value(QStringLiteral("status")).toString();
    invitation.message = result.value(QStringLiteral("message")).toString();
    const QVariant addresses = result.value(QStringLiteral("addresses"));
    if (isMap(addresses)) {
        const QVariantMap map = addresses.toMap();
        // toString() also accepts a number, so an operator_id of 12 becomes "12"; auth_address
        // below is taken only when it is a text.
        invitation.operatorId = map.value(QStringLiteral("operator_id")).toString();
        const QVariant address = map.value(QStringLiteral("auth_address"));
        if (address.metaType().id() == QMetaType::QString)
            invitation.authAddress = address.toString();
    }
    // The operator id names the key that protects the stored phrase: an empty one would
    // save the session under an empty tag.
    if (invitation.isRegistered() && invitation.operatorId.trimmed().isEmpty())
        invitation.problem = noOperatorIdText;
    // A registered answer with a blank operator id, such as "  ", leaves with problem set while
    // isRegistered() is still true, so callers need to check problem first.
    return invitation;
}
