#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <functional>

// The tests' one wait for something real (a reply, a process, another thread): runs the event
// loop until done() holds or timeoutMs have passed, and says whether it held. Virtual time is
// advanced, never waited for.
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs = 20000) {
    for (QDeadlineTimer deadline(timeoutMs);;) {
        if (done()) return true;
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}
