#pragma once

#include <QEasingCurve>
#include <QObject>
#include <functional>
#include <memory>

class ScheduledTimer;

// A number running from one value to another over a short time (a fade, a 300 ms scroll),
// stepped on Scheduler time so that FakeScheduler::advance(duration) ends it exactly.
class SchedulerAnimation : public QObject {
public:
    static constexpr int frameMs = 16;

    // The ease-in-out of scrolled strips (a slow start and a slow end, as CSS's ease-in-out).
    static QEasingCurve easeInOut();

    explicit SchedulerAnimation(QObject* parent = nullptr);
    ~SchedulerAnimation() override;

    // Starts over from `from`: onValue gets each step and `to` last, then onFinished runs.
    void start(double from, double to, int durationMs, QEasingCurve curve,
               std::function<void(double)> onValue, std::function<void()> onFinished = {});
    // Ends it where it is; onFinished does not run.
    void stop();
    bool isRunning() const;

private:
    void step();
    void scheduleNext(qint64 elapsedMs);

    double m_from = 0;
    double m_to = 0;
    int m_durationMs = 0;
    qint64 m_startMs = 0;
    QEasingCurve m_curve;
    std::function<void(double)> m_onValue;
    std::function<void()> m_onFinished;
    std::shared_ptr<ScheduledTimer> m_timer;
};
