/*
 * Asks the bridge for the stake status on one shared timer and passes each result to the
 * registered callbacks, until an unstake is complete or the timer is stopped.
 */
#include "server/timers/check_stake_status_server.h"

#include "network/apis/bridge_api_service.h"
#include "server/timers/polling_pattern.h"

CheckStakeStatusServer& CheckStakeStatusServer::instance() {
    static CheckStakeStatusServer server;
    return server;
}

PollingPattern<STAKE_STATUS>& CheckStakeStatusServer::timerSlot() {
    // The lambda is the end condition: UNSTAKE_ED is the one status that stops the timer, so a
    // completed stake does not end the polling.
    return sharedSlot<SharedPollers::StakeStatus, STAKE_STATUS>(
        periodMs, &_checkStatus,
        [](STAKE_STATUS status) { return status == STAKE_STATUS::UNSTAKE_ED; },
        "CheckStakeStatusServer");
}

void CheckStakeStatusServer::startCheckStatus(QObject* owner,
                                              std::function<void(STAKE_STATUS)> callback) {
    timerSlot().start(owner, std::move(callback));
}

void CheckStakeStatusServer::stopTimer() {
    timerSlot().stopTimer();
}

QCoro::Task<STAKE_STATUS> CheckStakeStatusServer::_checkStatus() {
    BridgeApiService bridge;
    co_return co_await bridge.queryStake();
}
