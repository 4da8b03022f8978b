#include "platform/scheduler.h"

#include "platform/seam.h"

#include <QDateTime>
#include <QTimer>

namespace {

class QtTimer : public ScheduledTimer, public std::enable_shared_from_this<QtTimer> {
public:
    QtTimer(int ms, bool repeating, QObject* context, std::function<void()> fn)
        : m_fn(std::move(fn)), m_context(context), m_guarded(context != nullptr) {
        m_timer.setSingleShot(!repeating);
        m_timer.setInterval(ms);
        // A single shot is a wait the user sits through: a coarse timer may end it up to 5 %
        // early or late (100 ms of a 2 s wait). Periods keep Qt's coarse timing, which lets
        // the system bundle their wake-ups.
        if (!repeating) m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { fire(); });
    }

    void start() {
        // A pending single shot keeps itself alive, so callers may drop the handle.
        if (m_timer.isSingleShot()) m_self = shared_from_this();
        m_timer.start();
    }
    void cancel() override {
        m_timer.stop();
        m_self.reset();
    }
    bool isActive() const override { return m_timer.isActive(); }

private:
    void fire() {
        auto self = std::move(m_self);
        if (m_guarded && m_context.isNull()) {
            m_timer.stop();
            return;
        }
        m_fn();
    }

    QTimer m_timer;
    std::function<void()> m_fn;
    QPointer<QObject> m_context;
    bool m_guarded;
    std::shared_ptr<QtTimer> m_self;
};

std::shared_ptr<ScheduledTimer> startTimer(int ms, bool repeating, QObject* context,
                                           std::function<void()> fn) {
    auto timer = std::make_shared<QtTimer>(ms, repeating, context, std::move(fn));
    timer->start();
    return timer;
}

} // namespace

qint64 RealScheduler::nowMs() const {
    return QDateTime::currentMSecsSinceEpoch();
}

std::shared_ptr<ScheduledTimer> RealScheduler::singleShot(int ms, QObject* context,
                                                          std::function<void()> fn) {
    return startTimer(ms, false, context, std::move(fn));
}

std::shared_ptr<ScheduledTimer> RealScheduler::periodic(int ms, QObject* context,
                                                        std::function<void()> fn) {
    return startTimer(ms, true, context, std::move(fn));
}

Scheduler& Scheduler::instance() {
    return Seam<Scheduler, RealScheduler>::get();
}

void Scheduler::setInstance(Scheduler* scheduler) {
    Seam<Scheduler, RealScheduler>::set(scheduler);
}
