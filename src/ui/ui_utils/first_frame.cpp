/*
 * Queues start-up callbacks while a global flag is set and releases them on shown() or the
 * timeout, whichever comes first; without a hold, after() calls them directly.
 */
#include "ui/ui_utils/first_frame.h"

#include "platform/scheduler.h"

#include <QPointer>

#include <utility>
#include <vector>

namespace {

struct Held {
    QPointer<QObject> context;
    std::function<void()> fn;
};

bool g_holding = false;
std::vector<Held> g_held;

} // namespace

void FirstFrame::holdUntilShown(int latestMs) {
    g_holding = true;
    Scheduler::instance().singleShot(latestMs, nullptr, [] { shown(); });
}

void FirstFrame::shown() {
    // The timer and the painted frame both end here, so the later call finds the flag cleared.
    if (!g_holding) return;
    g_holding = false;
    // Queued: whatever painting the frame queued comes first.
    for (Held& held : std::exchange(g_held, {}))
        if (held.context)
            QMetaObject::invokeMethod(held.context, std::move(held.fn), Qt::QueuedConnection);
}

bool FirstFrame::holding() {
    return g_holding;
}

void FirstFrame::after(QObject* context, std::function<void()> fn) {
    if (g_holding)
        g_held.push_back({context, std::move(fn)});
    else if (context)
        fn();
}
