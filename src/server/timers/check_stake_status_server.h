#pragma once

#include "common/enums.h"

#include <QObject>
#include <functional>
#include <qcoro/qcorotask.h>

template <typename T> class PollingPattern;

// Polls the bridge for the stake status while a stake or an unstake is awaited.
// The timer is class-wide: every instance starts and stops the same one.
class CheckStakeStatusServer {
public:
    static constexpr int periodMs = 360 * 1000;

    static CheckStakeStatusServer& instance();

    // A query at once for this callback, then one per period; a tick that yields UNSTAKE_ED
    // ends the timer. The callback is dropped once owner is gone. A dialog that waits for the
    // status passes a shorter period for the timer this start makes.
    void startCheckStatus(QObject* owner, std::function<void(STAKE_STATUS)> callback,
                          int timerPeriodMs = periodMs);
    void stopTimer();
    // One run now for the running timer's callback (see PollingPattern::refresh).
    void refresh();

private:
    static PollingPattern<STAKE_STATUS>& timerSlot();
    static QCoro::Task<STAKE_STATUS> _checkStatus();
};
