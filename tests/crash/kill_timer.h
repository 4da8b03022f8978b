#pragma once

#include <QList>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// A SIGKILL at a chosen moment while the driver goes on with the lifecycle: a thread of its own
// waits the delay, finds the processes to kill at that moment (by pid; for up to 10 s more
// until one runs) and notes what the driver was doing then.
class KillTimer {
public:
    using Targets = std::function<QList<qint64>()>;

    explicit KillTimer(const std::atomic<int>& currentPlace);
    ~KillTimer();

    void arm(int delayMs, Targets targets);
    // Whether it has fired (with the processes it killed and the place then).
    bool fired() const { return m_fired.load(); }
    QList<qint64> killed() const;
    int placeAtKill() const { return m_place.load(); }
    // Stops a timer that has not fired; waits for one that is firing.
    void cancel();
    // Waits until it has fired (or was cancelled).
    void wait();

private:
    void run(int delayMs, Targets targets);

    const std::atomic<int>& m_currentPlace;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_cancelled = false;
    std::atomic<bool> m_fired{false};
    std::atomic<int> m_place{-1};
    QList<qint64> m_killed;
};
