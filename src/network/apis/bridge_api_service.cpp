#include "network/apis/bridge_api_service.h"

#include "common/common_info_helper.h"
#include "common/logging.h"
#include "common/operator_health.h"
#include "common/result_map.h"
#include "common/toast.h"
#include "network/http/http_exception.h"
#include "network/http/http_util.h"
#include "network/http/json_rpc_envelope.h"
#include "network/http/json_text.h"

#include <optional>
#include <stdexcept>

namespace {

// A reply that arrived but cannot be read as expected.
class ReplyError : public std::runtime_error {
public:
    explicit ReplyError(const QString& text) : std::runtime_error(text.toStdString()) {}
    QString text() const { return QString::fromStdString(what()); }
};

QByteArray str(const QString& text) {
    return JsonText::value(text);
}

bool isMap(const QVariant& v) {
    return v.metaType().id() == QMetaType::QVariantMap;
}

// A decoded reply body, or the transport failure's text.
struct Outcome {
    QVariant body;
    std::optional<QString> failure;
};

QCoro::Task<Outcome> call(QString method, QByteArray params) {
    Outcome outcome;
    bool reached = true;
    try {
        const HttpResponse response =
            co_await HttpUtil::instance().post(JsonRpcEnvelope::build(method, params));
        outcome.body = response.data;
    } catch (const HttpException& e) {
        outcome.failure = e.text();
        reached = e.failure().response.has_value();
    }
    OperatorHealth::instance().peerAnswered(OperatorHealth::Peer::Bridge, reached);
    co_return outcome;
}

QString resultText(const QVariant& body) {
    return JsonText::toText(body.toMap().value(QStringLiteral("result")));
}

// What went wrong in a reply that should have carried a "result" of the given kind.
QString unexpectedReply(const QVariant& body, const QString& wanted) {
    if (body.metaType().id() == QMetaType::QVariantMap) {
        const QVariantMap map = body.toMap();
        if (map.contains(QStringLiteral("error")) && !map.contains(QStringLiteral("result"))) {
            const QVariant error = map.value(QStringLiteral("error"));
            const QString message = error.toMap().value(QStringLiteral("message")).toString();
            return QStringLiteral("Bridge error: %1")
                .arg(message.isEmpty() ? JsonText::toText(error) : message);
        }
    }
    return QStringLiteral("Unexpected bridge reply: \"result\" is not %1").arg(wanted);
}

QVariantMap objectResult(const QVariant& body) {
    const QVariant result = body.toMap().value(QStringLiteral("result"));
    if (!isMap(body) || !isMap(result))
        throw ReplyError(unexpectedReply(body, QStringLiteral("an object")));
    return result.toMap();
}

QVariantList arrayResult(const QVariant& body) {
    const QVariant result = body.toMap().value(QStringLiteral("result"));
    if (!isMap(body) || result.metaType().id() != QMetaType::QVariantList)
        throw ReplyError(unexpectedReply(body, QStringLiteral("an array")));
    return result.toList();
}

QVariantMap wholeBody(const QVariant& body) {
    if (!isMap(body))
        throw ReplyError(QStringLiteral("Unexpected bridge reply: not a JSON object"));
    return body.toMap();
}

// The map a method completes with: what reader makes of the body, or {"error": text}
// (with the method's own toast when it shows one).
QVariantMap finish(const Outcome& outcome, QVariantMap (*reader)(const QVariant&), bool toast) {
    QString failure;
    if (outcome.failure) {
        failure = *outcome.failure;
    } else {
        try {
            return reader(outcome.body);
        } catch (const ReplyError& e) {
            failure = e.text();
        }
    }
    if (toast) Toast::showErrorToast(failure);
    return errorResult(failure);
}

STAKE_STATUS stakeStatusOf(const QVariant& value) {
    if (value.metaType().id() != QMetaType::QString) return STAKE_STATUS::STAKE_TO_BE;
    static const QHash<QString, STAKE_STATUS> table{
        {QStringLiteral("StakeSubmitted"), STAKE_STATUS::STAKE_ING},
        {QStringLiteral("StakeConfirmed"), STAKE_STATUS::STAKE_ING},
        {QStringLiteral("CommitteeSigned"), STAKE_STATUS::STAKE_ED},
        {QStringLiteral("PeginToBeFinished"), STAKE_STATUS::PEGIN_TO_BE_FINISHED},
        {QStringLiteral("PegoutToBeFinished"), STAKE_STATUS::PEGOUT_TO_BE_FINISHED},
        {QStringLiteral("UnstakeToBeSubmitted"), STAKE_STATUS::UNSTAKE_TO_BE_SUBMITTED},
        {QStringLiteral("UnstakeSubmitted"), STAKE_STATUS::UNSTAKE_SUBMITTED},
        {QStringLiteral("UnstakeSubmittedFailed"), STAKE_STATUS::UNSTAKE_SUBMITTED_FAILED},
        {QStringLiteral("Unstaked"), STAKE_STATUS::UNSTAKE_ED},
    };
    return table.value(value.toString(), STAKE_STATUS::STAKE_TO_BE);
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
    Toast::dismiss();
    co_return finish(outcome, wholeBody, true);
}

QCoro::Task<QVariantMap> BridgeApiService::invitationStatus(QString code) {
    Toast::showLoading();
    // Params are built outside the co_await expression: GCC mishandles initializer lists there.
    const QByteArray params = JsonText::array({str(code)});
    const Outcome outcome =
        co_await call(QStringLiteral("bridge_operatorInvitationStatus"), params);
    Toast::dismiss();
    co_return finish(outcome, wholeBody, true);
}

QCoro::Task<QVariantMap> BridgeApiService::queryOperatorInfo() {
    const QByteArray params = JsonText::array({str(CommonInfoHelper::instance().mainAddress)});
    const Outcome outcome = co_await call(QStringLiteral("bridge_queryOperatorInfo"), params);
    if (!outcome.failure)
        qCDebug(lcNetwork).noquote()
            << "<<<>>bridge_queryOperatorInfo>>>>" + resultText(outcome.body);
    co_return finish(outcome, objectResult, false);
}

QCoro::Task<QVariantMap> BridgeApiService::queryBridgeOperatorInfo() {
    Toast::showLoading();
    const QByteArray params = JsonText::array({str(QString())});
    const Outcome outcome = co_await call(QStringLiteral("bridge_queryBridgeOperatorInfo"), params);
    Toast::dismiss();
    if (!outcome.failure)
        qCDebug(lcNetwork).noquote()
            << "<<<>>bridge_queryBridgeOperatorInfo>>>>" + resultText(outcome.body);
    co_return finish(outcome, objectResult, true);
}

QCoro::Task<STAKE_STATUS> BridgeApiService::queryStake() {
    const STAKE_STATUS status = co_await readStake();
    OperatorHealth::instance().stakeStatusSeen(status);
    co_return status;
}

QCoro::Task<STAKE_STATUS> BridgeApiService::readStake() {
    CommonInfoHelper& info = CommonInfoHelper::instance();
    const QByteArray params =
        JsonText::object({{QStringLiteral("operator_addr"), str(info.mainAddress)}});
    const Outcome outcome =
        co_await call(QStringLiteral("bridge_queryOperatorStakeStatus"), params);
    QString failure;
    if (outcome.failure) {
        failure = *outcome.failure;
    } else {
        qCDebug(lcNetwork).noquote() << "object>>>>>" + JsonText::toText(outcome.body);
        try {
            const QVariantList records = arrayResult(outcome.body);
            if (records.isEmpty()) co_return STAKE_STATUS::STAKE_TO_BE;
            if (!isMap(records.first()))
                throw ReplyError(
                    QStringLiteral("Unexpected bridge reply: the stake record is not an object"));
            const QVariantMap record = records.first().toMap();
            const QVariant txId = record.value(QStringLiteral("stake_tx_id"));
            if (txId.metaType().id() != QMetaType::QString)
                throw ReplyError(
                    QStringLiteral("Unexpected bridge reply: \"stake_tx_id\" is not a string"));
            // Stored before the status is looked at: the first record's id, whatever its state.
            info.stakeTxId = txId.toString();
            co_return stakeStatusOf(record.value(QStringLiteral("stake_status")));
        } catch (const ReplyError& e) {
            failure = e.text();
        }
    }
    Toast::showErrorToast(failure);
    co_return STAKE_STATUS::STAKE_NON;
}

BridgeApiService::InvitationStatus
BridgeApiService::readInvitationStatus(const QVariantMap& answer) {
    const QVariant result = answer.value(QStringLiteral("result"));
    if (!isMap(result)) {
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
        invitation.operatorId = map.value(QStringLiteral("operator_id")).toString();
        const QVariant address = map.value(QStringLiteral("auth_address"));
        if (address.metaType().id() == QMetaType::QString)
            invitation.authAddress = address.toString();
    }
    // The operator id names the key that protects the stored phrase: an empty one would
    // save the session under an empty tag.
    if (invitation.isRegistered() && invitation.operatorId.trimmed().isEmpty())
        invitation.problem = noOperatorIdText;
    return invitation;
}
