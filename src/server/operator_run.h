#pragma once

#include <functional>
#include <qcoro/qcorotask.h>

// The steps of starting, pausing and resuming the operator that need no screen: what the
// bridge and the explorer say the start must go through, and the daemon told to take or stop
// taking transactions, with the session's run state written once each is done. The run button
// opens the dialogs in between.
class OperatorRun {
public:
    // The main wallet needs this many coins before the operator may start.
    static constexpr double minimumMainBalance = 0.5;
    static inline const QString statusUnavailableText =
        QStringLiteral("Error or Current status not available");

    // Where a start goes from the stake status (and, when staked, the main balance).
    enum class StartStep {
        Deposit,         // staked, but the main wallet holds too little
        Range,           // staked and funded
        StakeProcessing, // a stake is on its way
        Stake,           // not staked, or unstaked
        Stop,            // nothing to do: the failure has been shown, or the balance not read
    };

    // Asks the bridge for the stake (and tells who shows the withdraw icon), then, when staked,
    // the explorer for the main balance under the loading overlay. A status that allows no start
    // shows "Error or Current status not available". Once the stake is known, a start no longer
    // wanted (its card gone) stops there.
    static QCoro::Task<StartStep> startStep(std::function<bool()> stillWanted);
    // Tells the daemon to take transactions; true, and the run state OPERATOR_RUN, when it did.
    static QCoro::Task<bool> startReceiving();
    // Tells the daemon to stop taking new transactions. Its answer is not looked at: the
    // operator counts as paused either way (the run button writes that once it has offered
    // the resume).
    static QCoro::Task<> pauseReceiving();
    // Tells the daemon to take transactions again and keeps its total earnings as the start of
    // the new period. Its answers are not looked at: the operator counts as running either way.
    static QCoro::Task<> resumeReceiving();
};
