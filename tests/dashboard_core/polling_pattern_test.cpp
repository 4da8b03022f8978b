/*
 * Pins down when PollingPattern runs, delivers, skips and ends, entirely on virtual time. A Probe
 * wraps one pattern whose run is scripted: it yields prepared values after prepared delays and
 * writes what happens into a log with seconds. Each rule is then a short script and the exact log
 * it must leave, so a run too many fails as surely as one that is missing. The rules depend on the
 * main address in CommonInfoHelper, which the fixture sets and some scripts empty.
 */
#include "server/timers/polling_pattern.h"

#include "core_fixture.h"
#include "log_capture.h"

#include <QList>
#include <functional>
#include <memory>

namespace {

constexpr int period = 360 * 1000;
constexpr int unstaked = 99; // stands for UNSTAKE_ED

// One pattern on virtual time; every run and every delivered value goes into the log as
// "run@<s>" (with "!" when the main address was empty) and "<callback>:<value>@<s>".
struct Probe {
    FakeScheduler& scheduler;
    QStringList log;
    QList<int> replies;   // values the next runs yield (1 once they are used up)
    QList<int> durations; // seconds the next runs take (none once they are used up)
    // Held by pointer so that a test can destroy the pattern alone and look at the scheduler
    // afterwards. It is declared after the log and the lists its runs use, and so is destroyed
    // before them.
    std::unique_ptr<PollingPattern<int>> pattern;

    // The cases share one scheduler whose clock only moves forward. Times are logged relative to
    // this moment, so each script begins at second 0 whatever ran before it.
    qint64 origin;

    explicit Probe(FakeScheduler& s) : scheduler(s), origin(s.nowMs()) {
        pattern = std::make_unique<PollingPattern<int>>(
            period,
            [this]() -> QCoro::Task<int> {
                // The address is read when the run begins, so "!" shows its state at that tick and
                // not at the start.
                const bool empty = CommonInfoHelper::instance().mainAddress.isEmpty();
                log << QStringLiteral("run@%1%2").arg(seconds()).arg(empty ? "!" : "");
                // Value and duration are both taken before the wait. With overlapping runs each
                // keeps its own pair, even if the later one finishes first.
                const int value = replies.isEmpty() ? 1 : replies.takeFirst();
                const int duration = durations.isEmpty() ? 0 : durations.takeFirst();
                // Waits on the virtual scheduler, so only advance() can finish the run. Without a
                // duration the coroutine does not suspend here, which is why a start logs its run
                // and its value at the same second.
                if (duration > 0) co_await Scheduler::instance().delay(duration * 1000);
                co_return value;
            },
            [](const int& value) { return value == unstaked; });
    }
    qint64 seconds() const { return (scheduler.nowMs() - origin) / 1000; }
    // The name in the log tells which start's callback received a value. Without an owner the
    // delivery is not tied to the life of any object.
    void start(const QString& name, QObject* owner = nullptr) {
        pattern->start(owner, [this, name](const int& value) {
            log << QStringLiteral("%1:%2@%3").arg(name).arg(value).arg(seconds());
        });
    }
    // One jump may cover several ticks. Each still fires at its own time: two periods log 360 and
    // 720, not 720 twice.
    void advance(int periods) { scheduler.advance(qint64(periods) * period); }
};

struct Case {
    const char* name;
    std::function<void(Probe&)> script;
    QStringList expected;
};

} // namespace

class PollingPatternTest : public CoreFixture {
protected:
    void SetUp() override {
        CoreFixture::SetUp();
        // A non-empty address is the normal state. With an empty one the first tick would cancel
        // the timer, and most scripts below would end there.
        CommonInfoHelper::instance().mainAddress = QStringLiteral("tb1pmain");
    }
};

TEST_F(PollingPatternTest, StartTickAndStopRules) {
    const auto setAddress = [](const char* address) {
        CommonInfoHelper::instance().mainAddress = QString::fromLatin1(address);
    };
    const Case cases[] = {
        {"a run at once, then one per period, none before",
         [](Probe& p) {
             p.start("a");
             p.scheduler.advance(period - 1);
             p.scheduler.advance(1);
             p.advance(1);
         },
         {"run@0", "a:1@0", "run@360", "a:1@360", "run@720", "a:1@720"}},
        {"a second start runs once for itself; ticks stay with the first callback",
         [](Probe& p) {
             p.start("a");
             p.scheduler.advance(1000);
             p.start("b");
             EXPECT_EQ(p.scheduler.pending(), 1) << "no second timer";
             // Ends at second 361, yet the tick is logged at 360: the second start neither moved
             // the timer nor took over its callback.
             p.advance(1);
         },
         {"run@0", "a:1@0", "run@1", "b:1@1", "run@360", "a:1@360"}},
        {"tick A with an empty address cancels, still runs that tick once",
         [setAddress](Probe& p) {
             p.start("a");
             setAddress("");
             // Three periods pass but only the tick at 360 shows: it cancels the timer and still
             // does its run, and 720 and 1080 stay silent.
             p.advance(3);
         },
         {"run@0", "a:1@0", "run@360!", "a:1@360"}},
        {"after stopTimer a start makes a timer that no longer checks the address",
         [setAddress](Probe& p) {
             p.start("a");
             p.pattern->stopTimer();
             // Nothing is logged for this period, since the timer is stopped. The start at 360
             // then runs with an empty address, and its ticks at 720 and 1080 go on in spite of
             // it.
             p.advance(1);
             setAddress("");
             p.start("b");
             p.advance(2);
         },
         {"run@0", "a:1@0", "run@360!", "b:1@360", "run@720!", "b:1@720", "run@1080!", "b:1@1080"}},
        {"a tick yielding the stop value delivers it, then ends the timer",
         [](Probe& p) {
             p.replies = {3, 3, unstaked};
             p.start("a");
             // Four periods with the stop value at the second tick: 99 is delivered at 720, and
             // 1080 and 1440 bring nothing.
             p.advance(4);
         },
         {"run@0", "a:3@0", "run@360", "a:3@360", "run@720", "a:99@720"}},
        {"the stop value of a start's own run ends nothing",
         [](Probe& p) {
             p.replies = {unstaked};
             p.start("a");
             p.advance(1);
         },
         {"run@0", "a:99@0", "run@360", "a:1@360"}},
        {"a start after tick A gave up makes a timer without the check",
         [setAddress](Probe& p) {
             p.start("a");
             setAddress("");
             p.advance(1); // tick A cancels
             setAddress("tb1pmain");
             p.start("b"); // cancelled slot: tick B
             p.advance(1);
         },
         {"run@0", "a:1@0", "run@360!", "a:1@360", "run@360", "b:1@360", "run@720", "b:1@720"}},
        {"a tick while the previous run is still in flight starts none",
         [](Probe& p) {
             // The run lasts from 0 to 500, so the tick at 360 is dropped and not made up for at
             // 500. The next run comes at 720, on the timer's own beat.
             p.durations = {500};
             p.start("a");
             p.advance(2);
         },
         {"run@0", "a:1@500", "run@720", "a:1@720"}},
        {"a start while a run is in flight makes its own run: two overlapping first runs",
         [](Probe& p) {
             p.durations = {500};
             p.start("a");
             p.scheduler.advance(100 * 1000);
             p.start("b");
             // Reaches second 500, past the tick at 360. That tick starts nothing although b's run
             // has long ended, because a's is still in flight.
             p.scheduler.advance(400 * 1000);
         },
         {"run@0", "run@100", "b:1@100", "a:1@500"}},
        {"a start during a tick's run makes its own; the tick's stop value ends the timer",
         [](Probe& p) {
             p.replies = {3, unstaked};
             // The start's run takes no time; the tick's run takes 100 seconds, from 360 to 460,
             // and carries the stop value. The start at 410 falls into it and finds both lists
             // used up, so it yields 1 at once.
             p.durations = {0, 100};
             p.start("a");
             p.advance(1);
             p.scheduler.advance(50 * 1000);
             p.start("b");
             // Goes on to second 1130. The stop value arriving at 460 has ended the timer, so 720
             // and 1080 are missing from the log.
             p.advance(2);
         },
         {"run@0", "a:3@0", "run@360", "run@410", "b:1@410", "a:99@460"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The scripts leave the address as they last set it, so it is restored before each case.
        CommonInfoHelper::instance().mainAddress = QStringLiteral("tb1pmain");
        Probe probe(scheduler);
        c.script(probe);
        EXPECT_EQ(probe.log, c.expected);
        probe.pattern->stopTimer();
    }
}

TEST_F(PollingPatternTest, CallbackOfAGoneOwnerIsDroppedWhileTheTimerRuns) {
    Probe probe(scheduler);
    auto owner = std::make_unique<QObject>();
    probe.start("a", owner.get());
    // The owner goes after its first delivery. The tick at 360 still runs, but its value has
    // nobody to go to; losing an owner silences the callback and does not end the timer.
    owner.reset();
    probe.advance(1);
    EXPECT_EQ(probe.log, (QStringList{"run@0", "a:1@0", "run@360"}));
    EXPECT_TRUE(probe.pattern->isActive());
}

TEST_F(PollingPatternTest, AHungRunSkipsTicksWithOneLogLine) {
    Probe probe(scheduler);
    // 1090 seconds, so the ticks at 360, 720 and 1080 all fall into the first run. The three skips
    // together may write one log line, not three.
    probe.durations = {3 * 360 + 10};
    LogCapture log;
    probe.start("a");
    probe.advance(3);
    EXPECT_EQ(probe.log, QStringList{"run@0"});
    EXPECT_TRUE(probe.pattern->isRunning());
    EXPECT_EQ(LogCapture::lines().filter("still under way").size(), 1) << log.text().toStdString();

    probe.scheduler.advance(10 * 1000);
    EXPECT_EQ(probe.log, (QStringList{"run@0", "a:1@1090"}));
    EXPECT_FALSE(probe.pattern->isRunning());
    // Moves from 1090 to 1450. The next run comes at 1440, four periods after the start, so the
    // late finish did not shift the timer.
    probe.advance(1);
    EXPECT_EQ(probe.log.mid(2), (QStringList{"run@1440", "a:1@1440"}));
    probe.pattern->stopTimer();
}

TEST_F(PollingPatternTest, DestroyingThePatternEndsItsTimer) {
    auto probe = std::make_unique<Probe>(scheduler);
    probe->start("a");
    // Only the pattern goes, the rest of the probe stays. No timer may be left that would call
    // back into it.
    probe->pattern.reset();
    EXPECT_EQ(scheduler.pending(), 0);
}
