#pragma once

#include <QObject>
#include <QPointer>
#include <coroutine>
#include <functional>
#include <memory>

// A one-shot or repeating timer handed out by Scheduler.
class ScheduledTimer {
public:
    virtual ~ScheduledTimer() = default;
    virtual void cancel() = 0;
    virtual bool isActive() const = 0;
};

// Every delay, period and clock reading goes through here, so tests can run on virtual time.
class Scheduler {
public:
    virtual ~Scheduler() = default;

    virtual qint64 nowMs() const = 0;
    // Runs fn once after ms; nothing runs when context (if given) is gone by then.
    virtual std::shared_ptr<ScheduledTimer> singleShot(int ms, QObject* context,
                                                       std::function<void()> fn) = 0;
    // Runs fn every ms until cancelled or context is gone.
    virtual std::shared_ptr<ScheduledTimer> periodic(int ms, QObject* context,
                                                     std::function<void()> fn) = 0;

    struct DelayAwaiter {
        Scheduler* scheduler;
        int ms;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) {
            scheduler->singleShot(ms, nullptr, [h] { h.resume(); });
        }
        void await_resume() const noexcept {}
    };
    // co_await Scheduler::instance().delay(2000);
    DelayAwaiter delay(int ms) { return DelayAwaiter{this, ms}; }

    static Scheduler& instance();
    // Replaces the process-wide scheduler (tests); nullptr restores the real one.
    static void setInstance(Scheduler* scheduler);
};

// QTimer and the system clock.
class RealScheduler : public Scheduler {
public:
    qint64 nowMs() const override;
    std::shared_ptr<ScheduledTimer> singleShot(int ms, QObject* context,
                                               std::function<void()> fn) override;
    std::shared_ptr<ScheduledTimer> periodic(int ms, QObject* context,
                                             std::function<void()> fn) override;
};
