#pragma once

#include <QtGlobal>

// The one place that knows which pollers run once more, outside their periods, when what they
// show has likely changed. Their timers keep their periods.
class FreshValues {
public:
    enum class Action {
        Stake,
        Unstake,
        Withdraw,
        Range,
        Start,
        Pause,
        Resume,
        DialogDone, // a dialog that followed the bridge to a result was closed
    };
    // Activation refreshes once the balances or the operator information are this old.
    static constexpr qint64 staleAfterMs = 60 * 1000;

    // The bridge or the daemon accepted one of the user's actions.
    static void accepted(Action action);
    // The window became active.
    static void windowActivated();
};
