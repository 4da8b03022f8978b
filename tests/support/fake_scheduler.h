#pragma once

#include "platform/scheduler.h"

#include <vector>

// Virtual time: nothing fires until the test advances the clock, then everything due
// fires in order of due time (and of scheduling for equal times).
class FakeScheduler : public Scheduler {
public:
    static constexpr qint64 start = 1'750'000'000'000;

    FakeScheduler() = default;
    ~FakeScheduler() override;

    qint64 nowMs() const override { return m_now; }
    std::shared_ptr<ScheduledTimer> singleShot(int ms, QObject* context,
                                               std::function<void()> fn) override;
    std::shared_ptr<ScheduledTimer> periodic(int ms, QObject* context,
                                             std::function<void()> fn) override;

    // Moves the clock forward by ms, firing what falls due; Qt's posted events are
    // delivered after each firing so queued work keeps pace.
    void advance(qint64 ms);
    // Timers that are still waiting.
    int pending() const;

private:
    struct Entry;
    std::shared_ptr<ScheduledTimer> add(int ms, bool repeating, QObject* context,
                                        std::function<void()> fn);

    qint64 m_now = start;
    quint64 m_sequence = 0;
    std::vector<std::shared_ptr<Entry>> m_entries;
};
