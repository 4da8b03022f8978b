/*
 * Keeps timers in a list and fires them only from advance, which steps the clock from one due time
 * to the next. Callbacks run inside that loop and may add, cancel or orphan timers, so the list is
 * cleaned and searched again before each firing.
 */
#include "fake_scheduler.h"

#include <QCoreApplication>
#include <algorithm>

// The handle given to the caller and the queue entry are the same object; cancel only marks it,
// and advance drops it later. The guarded flag records that a context was given, since a null
// QPointer alone cannot tell a destroyed context from none.
struct FakeScheduler::Entry : ScheduledTimer {
    qint64 due;
    quint64 sequence;
    int period; // 0 for a single shot
    QPointer<QObject> context;
    bool guarded;
    std::function<void()> fn;
    bool active = true;

    void cancel() override { active = false; }
    bool isActive() const override { return active; }
};

FakeScheduler::~FakeScheduler() {
    // Timers that never fired keep what they would have run until the process ends, as real
    // ones would: a coroutine still waiting on one is not reported as leaked.
    static auto* unfired = new std::vector<std::shared_ptr<Entry>>;
    unfired->insert(unfired->end(), m_entries.begin(), m_entries.end());
}

std::shared_ptr<ScheduledTimer> FakeScheduler::add(int ms, bool repeating, QObject* context,
                                                   std::function<void()> fn) {
    auto entry = std::make_shared<Entry>();
    entry->due = m_now + ms;
    entry->sequence = m_sequence++;
    // A repeating timer of 0 ms gets a period of 1, because 0 marks a single shot and would also
    // keep advance from ever passing that instant.
    entry->period = repeating ? std::max(ms, 1) : 0;
    entry->context = context;
    entry->guarded = context != nullptr;
    entry->fn = std::move(fn);
    m_entries.push_back(entry);
    return entry;
}

std::shared_ptr<ScheduledTimer> FakeScheduler::singleShot(int ms, QObject* context,
                                                          std::function<void()> fn) {
    return add(ms, false, context, std::move(fn));
}

std::shared_ptr<ScheduledTimer> FakeScheduler::periodic(int ms, QObject* context,
                                                        std::function<void()> fn) {
    return add(ms, true, context, std::move(fn));
}

void FakeScheduler::advance(qint64 ms) {
    const qint64 target = m_now + ms;
    for (;;) {
        std::erase_if(m_entries, [](const auto& e) {
            return !e->active || (e->guarded && e->context.isNull());
        });
        auto next =
            std::min_element(m_entries.begin(), m_entries.end(), [](const auto& a, const auto& b) {
                return a->due != b->due ? a->due < b->due : a->sequence < b->sequence;
            });
        if (next == m_entries.end() || (*next)->due > target) break;
        // This copy keeps the entry alive and reachable if the callback adds timers and the vector
        // reallocates.
        std::shared_ptr<Entry> entry = *next;
        // The clock stands at the due time during the callback, so new timers count from there:
        // with a 30 ms period, advance(100) fires at 30, 60 and 90, then ends at 100.
        m_now = entry->due;
        if (entry->period > 0) {
            entry->due += entry->period;
            // Rescheduling comes before the callback, so the callback can cancel its own timer,
            // and the new number places it behind others due at the same time.
            entry->sequence = m_sequence++;
        } else {
            entry->active = false;
        }
        entry->fn();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    m_now = target;
    QCoreApplication::processEvents();
}

int FakeScheduler::pending() const {
    return int(std::count_if(m_entries.begin(), m_entries.end(), [](const auto& e) {
        return e->active && !(e->guarded && e->context.isNull());
    }));
}
