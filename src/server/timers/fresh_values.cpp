/*
 * Runs shared pollers again ahead of their period when their values are likely to be out of date.
 * An accepted action is mapped to a set of pollers, which are refreshed at once; a window that
 * becomes active refreshes only if the last runs are too old.
 */
#include "server/timers/fresh_values.h"

#include "platform/scheduler.h"
#include "server/timers/balance_detail_server.h"
#include "server/timers/balance_server.h"
#include "server/timers/check_stake_status_server.h"
#include "server/timers/operator_info_server.h"
#include "server/timers/revenue_server.h"
#include "server/timers/utxo_stats_server.h"

#include <optional>

namespace {

// Each value is a bit of its own, so sets are joined with | and tested with &: all three together
// are 1 + 2 + 4 = 7.
enum Poller : unsigned {
    Balances = 1u << 0, // the four pollers of the balance card
    StakeStatus = 1u << 1,
    OperatorInfo = 1u << 2,
};

unsigned pollersFor(FreshValues::Action action) {
    using A = FreshValues::Action;
    switch (action) {
    case A::Stake:
    case A::Unstake:
    case A::DialogDone: return Balances | StakeStatus | OperatorInfo;
    case A::Withdraw: return Balances;
    case A::Range: return OperatorInfo;
    case A::Start:
    case A::Pause:
    case A::Resume: return Balances | StakeStatus | OperatorInfo;
    }
    // Reached only by a value outside the listed actions, and refreshes nothing. The switch has no
    // default, so compilers can warn when a new action is not handled.
    return 0;
}

void refresh(unsigned pollers) {
    if (pollers & Balances) {
        BalanceServer::instance().refresh();
        BalanceDetailServer::instance().refresh();
        RevenueServer::instance().refresh();
        UtxoStatsServer::instance().refresh();
    }
    if (pollers & StakeStatus) CheckStakeStatusServer::instance().refresh();
    if (pollers & OperatorInfo) OperatorInfoServer::instance().refresh();
}

bool stale(std::optional<qint64> lastRunMs) {
    // A poller that has not run yet counts as stale, and so does one whose age is exactly
    // staleAfterMs.
    return !lastRunMs || Scheduler::instance().nowMs() - *lastRunMs >= FreshValues::staleAfterMs;
}

} // namespace

void FreshValues::accepted(Action action) {
    refresh(pollersFor(action));
}

void FreshValues::windowActivated() {
    // BalanceServer stands for the whole balance group here. If either of the two is stale both
    // groups are refreshed, while the stake status is left to its own timer.
    if (stale(BalanceServer::instance().lastRunMs()) ||
        stale(OperatorInfoServer::instance().lastRunMs()))
        refresh(Balances | OperatorInfo);
}
