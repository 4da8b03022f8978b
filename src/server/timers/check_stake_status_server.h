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
    // ends the timer. The callback is dropped once owner is gone.
    void startCheckStatus(QObject* owner, std::function<void(STAKE_STATUS)> callback);
    void stopTimer();

private:
    static PollingPattern<STAKE_STATUS>& timerSlot();
    static QCoro::Task<STAKE_STATUS> _checkStatus();
};
