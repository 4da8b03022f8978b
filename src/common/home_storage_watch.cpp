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
    if (m_timer) m_timer->cancel();
    m_state = HomeStorage::State::Writable;
    m_timer = Scheduler::instance().periodic(periodMs, owner, [this] { check(); });
    check();
}

HomeStorage::State HomeStorageWatch::check() {
    const HomeStorage::State now = HomeStorage::instance().state();
    if (now == m_state) return now;
    const HomeStorage::State before = m_state;
    m_state = now;
    if (now == HomeStorage::State::Writable) {
        qCInfo(lcProcess).noquote() << writableText;
        // Only after a problem was told: a first look that finds all well says nothing.
        if (before != HomeStorage::State::Writable) Toast::showInfo(writableText);
    } else {
        qCWarning(lcProcess).noquote() << text(now);
        Toast::showErrorToast(text(now));
    }
    Q_EMIT changed(now);
    return now;
}
