/*
 * Carries out the parts of starting, pausing and resuming that talk to the bridge, the explorer
 * and the daemon, and leaves the dialogs to the caller. startStep only says where the start goes
 * next; startReceiving then sets the daemon to work and is the one place here that writes the run
 * state. Resuming also moves the session's earnings baseline.
 */
#include "server/operator_run.h"

#include "common/common_info_helper.h"
#include "common/event_bus.h"
#include "common/payload_error.h"
#include "common/result_map.h"
#include "common/toast.h"
#include "network/apis/bridge_api_service.h"
#include "network/apis/btc_api_service.h"
#include "network/apis/operator_api_service.h"
#include "network/apis/payload_reader.h"
#include "platform/logging.h"
#include "server/timers/balance_server.h"

QCoro::Task<OperatorRun::StartStep> OperatorRun::startStep(std::function<bool()> stillWanted) {
    BridgeApiService bridge;
    const STAKE_STATUS status = co_await bridge.queryStake();
    // Fired before the stillWanted check, so the withdraw icon follows the new status even when
    // the start itself is dropped.
    eventBus.fire(ShowWithdrawIconEvent{status == STAKE_STATUS::UNSTAKE_ED});
    if (!stillWanted()) co_return StartStep::Stop;
    switch (status) {
    case STAKE_STATUS::STAKE_ED: {
        Toast::showLoading();
        BTCApiService explorer;
        const QVariantMap balances = co_await explorer.getBalances();
        // Dismissed before the result is judged, so the early returns below do not leave the
        // overlay up.
        Toast::dismiss();
        if (isFailure(balances)) co_return StartStep::Stop;
        double main = 0;
        try {
            main = BalanceServer::read(balances).main;
        } catch (const PayloadError& e) {
            qCWarning(lcUi) << "start: balances not taken:" << e.what();
            co_return StartStep::Stop;
        }
        // The minimum itself is enough: 0.5 coins goes on to Range, 0.49 to Deposit.
        co_return main < minimumMainBalance ? StartStep::Deposit : StartStep::Range;
    }
    case STAKE_STATUS::STAKE_ING: co_return StartStep::StakeProcessing;
    case STAKE_STATUS::STAKE_TO_BE:
    case STAKE_STATUS::UNSTAKE_ED: co_return StartStep::Stake;
    default: Toast::showErrorToast(statusUnavailableText); co_return StartStep::Stop;
    }
}

QCoro::Task<bool> OperatorRun::startReceiving() {
    OperatorApiService api;
    const QVariantMap result = co_await api.startReceiveTask();
    // Refused: the daemon client has shown why; nothing changes.
    if (isFailure(result)) co_return false;
    // Written only after the daemon accepted, so a refused start keeps the earlier run state.
    CommonInfoHelper::instance().setRunStatus(OPERATOR_RUN_STATUE::OPERATOR_RUN);
    co_return true;
}

QCoro::Task<> OperatorRun::pauseReceiving() {
    OperatorApiService api;
    co_await api.pauseReceiveTask();
}

QCoro::Task<> OperatorRun::resumeReceiving() {
    OperatorApiService api;
    co_await api.startReceiveTask();
    const QVariantMap earnings = co_await api.getEarnings();
    // When the earnings cannot be fetched or read, periodStartEarnings keeps its earlier value and
    // the resume still completes.
    if (isFailure(earnings)) co_return;
    try {
        CommonInfoHelper::instance().periodStartEarnings =
            PayloadReader::wholeNumber(earnings, QStringLiteral("total_earnings"));
    } catch (const PayloadError& e) {
        qCWarning(lcUi) << "resume: earnings not taken:" << e.what();
    }
}
