/*
 * Polls the bridge every 300 seconds for the operator's record and reads a support range and a
 * slashed flag from it. Starts and stops go to one process-wide slot, which runs _getInfo and
 * hands the raw map to the callback. Parsing is a separate, stateless step: read() is applied to
 * the map by whoever receives it.
 */
#include "server/timers/operator_info_server.h"

#include "network/apis/bridge_api_service.h"
#include "network/apis/payload_reader.h"
#include "server/timers/polling_pattern.h"

OperatorInfoServer& OperatorInfoServer::instance() {
    static OperatorInfoServer server;
    return server;
}

PollingPattern<QVariantMap>& OperatorInfoServer::timerSlot() {
    // The slot is a static of this sharedSlot instantiation, so the arguments count on the first
    // call only; that call also registers the stop for logout.
    return sharedSlot<SharedPollers::OperatorInfo, QVariantMap>(periodMs, &_getInfo, {},
                                                                "OperatorInfoServer");
}

void OperatorInfoServer::startGetOperatorInfo(QObject* owner,
                                              std::function<void(const QVariantMap&)> callback) {
    timerSlot().start(owner, std::move(callback));
}

void OperatorInfoServer::stopTimer() {
    timerSlot().stopTimer();
}

OperatorInfoServer::OperatorInfo OperatorInfoServer::read(const QVariantMap& info) {
    OperatorInfo result;
    // The fallback is the field's own initial value, so a record without this amount keeps 100000.
    result.minSupportAmount = PayloadReader::satoshisOr(info, QStringLiteral("minSupportAmount"),
                                                        result.minSupportAmount);
    result.maxSupportAmount = PayloadReader::satoshisOr(info, QStringLiteral("maxSupportAmount"),
                                                        result.maxSupportAmount);
    // The match is exact and case-sensitive; a record without a status compares unequal and reads
    // as not slashed.
    result.slashed = info.value(QStringLiteral("status")) == QVariant(QStringLiteral("Slashed"));
    return result;
}

QCoro::Task<QVariantMap> OperatorInfoServer::_getInfo() {
    BridgeApiService bridge;
    co_return co_await bridge.queryOperatorInfo();
}
