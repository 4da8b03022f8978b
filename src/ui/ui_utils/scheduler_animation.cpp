/*
 * Runs a number along an easing curve through a chain of single-shot timers, each step arming the
 * next. Progress comes from the clock and not from a count of steps, so a late timer skips ahead
 * instead of stretching the run.
 */
#include "ui/ui_utils/scheduler_animation.h"

#include "platform/scheduler.h"

#include <QPointF>
#include <algorithm>

SchedulerAnimation::SchedulerAnimation(QObject* parent) : QObject(parent) {}

QEasingCurve SchedulerAnimation::easeInOut() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // The segment starts at (0, 0) by itself and has to end at (1, 1) for the curve to cover the
    // whole progress.
    curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

SchedulerAnimation::~SchedulerAnimation() {
    stop();
}

void SchedulerAnimation::start(double from, double to, int durationMs, QEasingCurve curve,
                               std::function<void(double)> onValue,
                               std::function<void()> onFinished) {
    // A pending step of the previous run must not fire with the new values.
    stop();
    m_from = from;
    m_to = to;
    m_durationMs = std::max(durationMs, 0);
    m_curve = curve;
    m_onValue = std::move(onValue);
    m_onFinished = std::move(onFinished);
    m_startMs = Scheduler::instance().nowMs();
    // With no duration both callbacks run before start() returns, and no timer is made.
    if (m_durationMs == 0) {
        step();
        return;
    }
    scheduleNext(0);
}

void SchedulerAnimation::stop() {
    if (m_timer) m_timer->cancel();
    m_timer.reset();
}

bool SchedulerAnimation::isRunning() const {
    return m_timer && m_timer->isActive();
}

void SchedulerAnimation::scheduleNext(qint64 elapsedMs) {
    // The last step falls on the duration itself, not on the next whole frame.
    const int wait = int(std::min<qint64>(frameMs, m_durationMs - elapsedMs));
    // In a 300 ms run, a step at 288 ms waits 12 ms, not 16.
    m_timer = Scheduler::instance().singleShot(std::max(wait, 1), this, [this] { step(); });
}

void SchedulerAnimation::step() {
    const qint64 elapsed = Scheduler::instance().nowMs() - m_startMs;
    const bool done = elapsed >= m_durationMs;
    const double progress = done ? 1.0 : double(elapsed) / m_durationMs;
    const double value = m_from + (m_to - m_from) * m_curve.valueForProgress(progress);
    // Cleared before the callbacks, so isRunning() is already false when the last value arrives.
    m_timer.reset();
    if (!done) scheduleNext(elapsed);
    // Either callback may restart or delete this animation: nothing of it is touched after.
    const auto onValue = m_onValue;
    const auto onFinished = done ? m_onFinished : std::function<void()>();
    if (onValue) onValue(value);
    if (onFinished) onFinished();
}
