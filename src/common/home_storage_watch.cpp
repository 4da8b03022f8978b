/*
 * Compares the state of the home folder with the last one seen and reports the differences. A
 * change is logged and signalled at once, while its toast may have to wait: m_untold carries it
 * over to a later check. The periodic timer and direct callers go through the same check, so they
 * share that memory.
 */
#include "common/home_storage_watch.h"

#include "common/toast.h"
#include "platform/logging.h"
#include "platform/scheduler.h"

HomeStorageWatch& HomeStorageWatch::instance() {
    static HomeStorageWatch watch;
    return watch;
}

QString HomeStorageWatch::text(HomeStorage::State state) {
    switch (state) {
    case HomeStorage::State::Full: return fullText;
    case HomeStorage::State::ReadOnly: return readOnlyText;
    case HomeStorage::State::Writable: break;
    }
    return {};
}

void HomeStorageWatch::start(QObject* owner) {
    // A second start replaces the first timer, so two never run side by side.
    if (m_timer) m_timer->cancel();
    // Forgetting the old state makes a problem that already exists count as a change in the check
    // below.
    m_state = HomeStorage::State::Writable;
    m_untold = false;
    m_timer = Scheduler::instance().periodic(periodMs, owner, [this] { check(); });
    check();
}

HomeStorage::State HomeStorageWatch::check(bool toast) {
    const HomeStorage::State now = HomeStorage::instance().state();
    if (now != m_state) {
        m_state = now;
        // If Full is still waiting for its toast when the folder recovers, m_untold goes from true
        // to false and neither is shown; if Full was shown, it goes from false to true and the
        // recovery is told.
        if (now == HomeStorage::State::Writable) {
            qCInfo(lcProcess).noquote() << writableText;
            // A problem whose toast never showed needs no word of its end.
            m_untold = toast && !m_untold;
        } else {
            qCWarning(lcProcess).noquote() << text(now);
            m_untold = toast;
        }
        // m_state is already updated here, so a slot that asks state() gets the new value.
        Q_EMIT changed(now);
    }
    // Told without a toast (the set-up screen says it under its card): no earlier word waits.
    if (!toast) m_untold = false;
    if (m_untold && !Toast::isShowing()) {
        m_untold = false;
        if (now == HomeStorage::State::Writable)
            Toast::showInfo(writableText);
        else
            Toast::showErrorToast(text(now));
    }
    return now;
}
