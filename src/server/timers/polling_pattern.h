#pragma once

#include "common/common_info_helper.h"
#include "common/detached.h"
#include "common/logging.h"
#include "platform/scheduler.h"
#include "server/timers/shared_pollers.h"

#include <QPointer>
#include <exception>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

// The polling every poller shares: each start runs once at once for its own callback, then
// a repeating timer in this slot runs once per period. The shared pollers keep one slot per
// class (every instance drives the same timer), the processing-statistics poller one per object.
//
// The first timer a slot makes (tick A) cancels itself at a tick that finds the main address
// empty, still running that tick once; a timer made after a stop (tick B) does not check.
// A callback is bound to its owner: once the owner is gone the value is dropped.
template <typename T> class PollingPattern {
public:
    using Run = std::function<QCoro::Task<T>()>;
    using Callback = std::function<void(const T&)>;
    // Whether a tick's value ends its timer (the stake poller's UNSTAKE_ED).
    using StopsTimer = std::function<bool(const T&)>;

    PollingPattern(int periodMs, Run run, StopsTimer stopsTimer = {})
        : m_periodMs(periodMs), m_run(std::move(run)), m_stopsTimer(std::move(stopsTimer)) {}
    ~PollingPattern() { stopTimer(); }
    PollingPattern(const PollingPattern&) = delete;
    PollingPattern& operator=(const PollingPattern&) = delete;

    // owner: the QObject whose life bounds the callback (nullptr: always called).
    void start(QObject* owner, Callback callback) {
        const Delivery delivery{owner, owner != nullptr, std::move(callback)};
        launch(m_run, delivery, {}, {});
        if (m_timer && m_timer->isActive()) return; // the running timer keeps its first callback
        const bool checksAddress = !m_timer;
        auto self = std::make_shared<std::weak_ptr<ScheduledTimer>>();
        m_timer = Scheduler::instance().periodic(
            m_periodMs, nullptr,
            [run = m_run, stops = m_stopsTimer, delivery, self, checksAddress] {
                if (checksAddress && CommonInfoHelper::instance().mainAddress.isEmpty())
                    cancel(self);
                launch(run, delivery, stops, self);
            });
        *self = m_timer;
    }

    // Cancels the timer; the slot keeps it, so the next start makes a tick-B timer.
    void stopTimer() {
        if (m_timer) m_timer->cancel();
    }
    bool isActive() const { return m_timer && m_timer->isActive(); }

private:
    struct Delivery {
        QPointer<QObject> owner;
        bool bound;
        Callback callback;
    };
    using TimerRef = std::shared_ptr<std::weak_ptr<ScheduledTimer>>;

    static void cancel(const TimerRef& ref) {
        if (!ref) return;
        if (auto timer = ref->lock()) timer->cancel();
    }

    static void launch(const Run& run, Delivery delivery, StopsTimer stops, TimerRef timer) {
        startDetached(runOnce(run(), std::move(delivery), std::move(stops), std::move(timer)));
    }

    static QCoro::Task<> runOnce(QCoro::Task<T> request, Delivery delivery, StopsTimer stops,
                                 TimerRef timer) {
        const T value = co_await std::move(request);
        if (!delivery.bound || delivery.owner) {
            try {
                delivery.callback(value);
            } catch (const std::exception& e) {
                qCWarning(lcNetwork) << "poll result not taken:" << e.what();
            }
        }
        if (stops && stops(value)) cancel(timer);
    }

    int m_periodMs;
    Run m_run;
    StopsTimer m_stopsTimer;
    std::shared_ptr<ScheduledTimer> m_timer;
};

// The class-wide slot of a shared poller, made on first use and stopped by logout.
template <SharedPollers::Order order, typename T>
PollingPattern<T>& sharedSlot(int periodMs, typename PollingPattern<T>::Run run,
                              typename PollingPattern<T>::StopsTimer stopsTimer = {}) {
    static PollingPattern<T> slot(periodMs, std::move(run), std::move(stopsTimer));
    static const bool registered =
        (SharedPollers::registerStop(order, [] { slot.stopTimer(); }), true);
    (void)registered;
    return slot;
}
