#pragma once

#include "common/common_info_helper.h"
#include "common/detached.h"
#include "platform/logging.h"
#include "platform/scheduler.h"
#include "server/timers/shared_pollers.h"

#include <QPointer>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <utility>

// The polling every poller shares: each start runs once at once for its own callback, then
// a repeating timer in this slot runs once per period. The shared pollers keep one slot per
// class (every instance drives the same timer), the processing-statistics poller one per object.
//
// The first timer a slot makes (tick A) cancels itself at a tick that finds the main address
// empty, still running that tick once; a timer made after a stop (tick B) does not check.
// A callback is bound to its owner: once the owner is gone the value is dropped.
//
// Every start makes its own run, even while another is in flight. A tick that finds a run
// still under way starts none (logged once for that run), so a peer slower than the period
// never has requests pile up; each request is bounded by its client's deadline.
template <typename T> class PollingPattern {
public:
    using Run = std::function<QCoro::Task<T>()>;
    using Callback = std::function<void(const T&)>;
    // Whether a tick's value ends its timer (the stake poller's UNSTAKE_ED).
    using StopsTimer = std::function<bool(const T&)>;

    // name: how the log calls this poller.
    PollingPattern(int periodMs, Run run, StopsTimer stopsTimer = {}, const char* name = "poller")
        : m_periodMs(periodMs), m_run(std::move(run)), m_stopsTimer(std::move(stopsTimer)),
          m_flight(std::make_shared<Flight>()) {
        m_flight->name = QString::fromLatin1(name);
    }
    ~PollingPattern() { stopTimer(); }
    PollingPattern(const PollingPattern&) = delete;
    PollingPattern& operator=(const PollingPattern&) = delete;

    // owner: the QObject whose life bounds the callback (nullptr: always called).
    void start(QObject* owner, Callback callback) {
        const Delivery delivery{owner, owner != nullptr, std::move(callback)};
        launch(m_flight, m_run, delivery, {}, {});
        if (m_timer && m_timer->isActive()) return; // the running timer keeps its first callback
        const bool checksAddress = !m_timer;
        auto self = std::make_shared<std::weak_ptr<ScheduledTimer>>();
        m_timer = Scheduler::instance().periodic(
            m_periodMs, nullptr,
            [flight = m_flight, run = m_run, stops = m_stopsTimer, delivery, self, checksAddress] {
                if (checksAddress && CommonInfoHelper::instance().mainAddress.isEmpty())
                    cancel(self);
                if (flight->running > 0) {
                    flight->skipTick();
                    return;
                }
                launch(flight, run, delivery, stops, self);
            });
        *self = m_timer;
    }

    // Cancels the timer; the slot keeps it, so the next start makes a tick-B timer.
    void stopTimer() {
        if (m_timer) m_timer->cancel();
    }
    bool isActive() const { return m_timer && m_timer->isActive(); }

    // Whether a run (a start's or a tick's) is in flight.
    bool isRunning() const { return m_flight->running > 0; }

private:
    struct Delivery {
        QPointer<QObject> owner;
        bool bound;
        Callback callback;
    };
    using TimerRef = std::shared_ptr<std::weak_ptr<ScheduledTimer>>;

    // The slot's runs in flight; shared with the timer and the runs, which may outlive the slot.
    struct Flight {
        QString name;
        int running = 0;
        bool skipLogged = false;

        void skipTick() {
            if (skipLogged) return;
            skipLogged = true;
            qCInfo(lcNetwork).noquote()
                << name + QStringLiteral(": the previous request is still under way; ticks "
                                         "start none until it ends");
        }
    };

    static void cancel(const TimerRef& ref) {
        if (!ref) return;
        if (auto timer = ref->lock()) timer->cancel();
    }

    static void launch(const std::shared_ptr<Flight>& flight, const Run& run, Delivery delivery,
                       StopsTimer stops, TimerRef timer) {
        // Counted first: a run may complete before it returns.
        ++flight->running;
        startDetached(
            runOnce(flight, run(), std::move(delivery), std::move(stops), std::move(timer)));
    }

    static void deliver(const Delivery& delivery, const T& value) {
        if (delivery.bound && !delivery.owner) return;
        try {
            delivery.callback(value);
        } catch (const std::exception& e) {
            qCWarning(lcNetwork) << "poll result not taken:" << e.what();
        }
    }

    static QCoro::Task<> runOnce(std::shared_ptr<Flight> flight, QCoro::Task<T> request,
                                 Delivery delivery, StopsTimer stops, TimerRef timer) {
        std::optional<T> value;
        try {
            value = co_await std::move(request);
        } catch (const std::exception& e) {
            // Runs do not throw; if one did, the slot must not stay busy for good.
            qCWarning(lcNetwork).noquote() << flight->name + ": run failed:" << e.what();
        }
        // Done before anyone hears of it: a callback may start the poller again.
        if (--flight->running == 0) flight->skipLogged = false;
        if (value) {
            deliver(delivery, *value);
            if (stops && stops(*value)) cancel(timer);
        }
    }

    int m_periodMs;
    Run m_run;
    StopsTimer m_stopsTimer;
    std::shared_ptr<Flight> m_flight;
    std::shared_ptr<ScheduledTimer> m_timer;
};

// The class-wide slot of a shared poller, made on first use and stopped by logout.
template <SharedPollers::Order order, typename T>
PollingPattern<T>& sharedSlot(int periodMs, typename PollingPattern<T>::Run run,
                              typename PollingPattern<T>::StopsTimer stopsTimer = {},
                              const char* name = "poller") {
    static PollingPattern<T> slot(periodMs, std::move(run), std::move(stopsTimer), name);
    static const bool registered =
        (SharedPollers::registerStop(order, [] { slot.stopTimer(); }), true);
    (void)registered;
    return slot;
}
