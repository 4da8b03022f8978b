/*
 * Sends SIGKILL to a set of processes after a delay, from a thread that polls for targets not yet
 * running. arm() cancels and joins an earlier thread before it resets the state. run() holds the
 * mutex except while it waits, so cancel() either stops it during a wait or joins it after the
 * kill.
 */
#include "kill_timer.h"

#include <chrono>
#include <csignal>

KillTimer::KillTimer(const std::atomic<int>& currentPlace) : m_currentPlace(currentPlace) {}

KillTimer::~KillTimer() {
    cancel();
}

void KillTimer::arm(int delayMs, Targets targets) {
    cancel();
    {
        std::lock_guard lock(m_mutex);
        m_cancelled = false;
        m_killed.clear();
    }
    m_fired = false;
    m_place = -1;
    m_thread =
        std::thread([this, delayMs, targets = std::move(targets)] { run(delayMs, targets); });
}

void KillTimer::run(int delayMs, Targets targets) {
    std::unique_lock lock(m_mutex);
    if (m_wake.wait_for(lock, std::chrono::milliseconds(delayMs), [this] { return m_cancelled; }))
        return;
    // A target that does not run yet (a daemon before its start) is killed once it does.
    QList<qint64> pids = targets();
    for (int i = 0; pids.isEmpty() && i < 200; ++i) {
        if (m_wake.wait_for(lock, std::chrono::milliseconds(50), [this] { return m_cancelled; }))
            return;
        pids = targets();
    }
    if (pids.isEmpty()) return;
    const int place = m_currentPlace.load();
    // All at once: "both" means the two die at the same moment.
    for (qint64 pid : pids)
        ::kill(pid_t(pid), SIGKILL);
    m_killed = pids;
    m_place = place;
    // Set last, so whoever sees fired() true also finds the place and the pids of this kill.
    m_fired = true;
}

QList<qint64> KillTimer::killed() const {
    std::lock_guard lock(m_mutex);
    return m_killed;
}

void KillTimer::wait() {
    if (m_thread.joinable()) m_thread.join();
}

void KillTimer::cancel() {
    {
        std::lock_guard lock(m_mutex);
        m_cancelled = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
}
