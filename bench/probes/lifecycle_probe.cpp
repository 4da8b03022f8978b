// The acceptance lifecycle's steps as a measurement: the real window, driven by the
// acceptance driver against the devnet and the daemon it installs, from an empty home through
// onboarding, funding, the stake, the range, running with the history open, pause, the
// resume and completion dialogs, start again, quit, unstake, withdraw and log out. After each
// step it notes the process's peak RSS (VmHWM) on standard error; at the end it prints
// "lifecycle_peak_kb <kB>" on standard output. No screenshots and no log capture, so the
// figure is the application's alone.
#include "acceptance_fixture.h"
#include "proc_status.h"

#include "common/common_info_helper.h"
#include "common/enums.h"
#include "common/navigator.h"
#include "main/memory_settings.h"
#include "ui/screens/alert/quit/show_quit_processing_widget.h"
#include "ui/screens/alert/run/show_done_alert.h"
#include "ui/screens/alert/run/show_resume_alert.h"
#include "ui/screens/alert/run/show_set_range_alert.h"
#include "ui/screens/alert/stake/show_stake_alert.h"
#include "ui/screens/login/code_field.h"

#include <QAbstractItemView>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <malloc.h>

namespace {

// Where the withdrawal at the end of the walk goes: "tb" marks a test network address and the "q"
// after the separator witness version 0.
const QString receiver = QStringLiteral("tb1qw508d6qejxtdg4y5r3zarvary0c5xw7kxpjzsx");

// As the application's start path does, before the test's main builds the QApplication.
[[maybe_unused]] const bool memorySettings = (applyMemorySettings(), true);

// The helpers the walk is built from. They report failure in two ways: the bool ones leave the
// ASSERT to the caller, while confirmRange asserts by itself and has to be wrapped by the caller.
class LifecycleProbe : public AcceptanceFixture {
protected:
    // The peak so far, and how the heap stands: in use, free inside it, mapped apart.
    void mark(const char* step) {
        const struct mallinfo2 heap = mallinfo2();
        std::fprintf(
            stderr, "%7.1f s  %-12s peak %lld kB  heap in use %zu kB, free %zu kB, mapped %zu kB\n",
            m_clock.elapsed() / 1000.0, step, procStatusKb("VmHWM"), heap.uordblks / 1024,
            heap.fordblks / 1024, heap.hblkhd / 1024);
    }
    // Compares the top of the route stack only, so a route covered by another one does not count
    // as reached.
    bool waitForRoute(const QString& route, int timeoutMs = 15000) {
        return app->waitUntil([&] { return app->topRoute() == route; }, timeoutMs);
    }
    // The open dialog's poll periods (360 s) pass, one advance each, until the condition holds.
    bool periodsUntil(const std::function<bool()>& done, int periods = 40) {
        // The condition is tested before each advance, so one that already holds moves no time.
        // With the default of 40 periods the application's clock moves at most 40 x 360 s = 14,400
        // s, or four hours, with up to 1500 ms of waiting after each advance.
        for (int i = 0; i < periods && !done(); ++i) {
            app->advance(360'000);
            app->waitUntil(done, 1500);
        }
        // Asked once more, so that a condition met during the last period still counts.
        return done();
    }
    // Counts every match in the log text it is given, so the result is a running total and not the
    // number since the last step.
    int completedTasks() const { return daemonLog().count(QStringLiteral("completed task")); }
    // A failed ASSERT returns from this method alone. Callers wrap it in ASSERT_NO_FATAL_FAILURE,
    // as the walk would otherwise go on without a running operator.
    void confirmRange() {
        ASSERT_TRUE(waitForRoute(ShowSetRangeAlert::route));
        ASSERT_TRUE(app->type(QStringLiteral("minField"), QStringLiteral("0.001")));
        ASSERT_TRUE(app->type(QStringLiteral("maxField"), QStringLiteral("1")));
        ASSERT_TRUE(app->tap(QStringLiteral("confirmButton")));
        ASSERT_TRUE(app->waitUntil([] {
            return CommonInfoHelper::instance().runStatus == OPERATOR_RUN_STATUE::OPERATOR_RUN;
        }));
    }

    QElapsedTimer m_clock;
};

TEST_F(LifecycleProbe, Walk) {
    // Started before anything else, because mark() prints its times from this clock.
    m_clock.start();
    CommonInfoHelper& session = CommonInfoHelper::instance();

    app->start();
    ASSERT_TRUE(throughSetUp());
    app->advance(2000);
    ASSERT_TRUE(waitForRoute(Routes::login));
    mark("set-up");
    ASSERT_TRUE(app->type(QStringLiteral("codeInput"), invitation));
    // The wait is taken from the field's own constant, so it follows a change to that delay.
    app->advance(CodeField::completeDelayMs);
    ASSERT_TRUE(waitForRoute(Routes::initWallet));
    ASSERT_TRUE(app->tap(QStringLiteral("riskCheckBox")));
    ASSERT_TRUE(app->tap(QStringLiteral("exportKeysButton")));
    ASSERT_TRUE(waitForRoute(QStringLiteral("mnemonicAlert")));
    ASSERT_TRUE(app->tap(QStringLiteral("mnemonicCopy")));
    mark("wallet");
    ASSERT_TRUE(app->throughOpenHome());
    ASSERT_TRUE(waitForRoute(Routes::home, 20000));
    mainAddress = session.mainAddress;
    operatorUuid = session.operatorUuid;
    app->advance(1000);
    ASSERT_TRUE(waitForRoute(QStringLiteral("newHelpAlert")));
    ASSERT_TRUE(app->tap(QStringLiteral("alertClose")));
    mark("home");

    // The amount is in satoshis: 250,000,000 / 100,000,000 = 2.5, which the balance label below
    // must show as "2.500000 BTC".
    fundMain(250000000);
    app->advance(pollPeriodMs);
    ASSERT_TRUE(app->waitUntil([&] {
        return app->text(QStringLiteral("totalBalance")) == QStringLiteral("2.500000 BTC");
    }));
    mark("funded");

    ASSERT_TRUE(app->tap(QStringLiteral("runButton")));
    ASSERT_TRUE(waitForRoute(ShowStakeAlert::stakeRoute));
    ASSERT_TRUE(app->tap(QStringLiteral("stakeButton")));
    // Looks through the whole stack and not just its top: the stake alert has to be gone, not
    // merely covered by the next one.
    ASSERT_TRUE(
        app->waitUntil([&] { return !app->routes().contains(ShowStakeAlert::stakeRoute); }));
    app->advance(1);
    ASSERT_TRUE(waitForRoute(ShowStakeAlert::processingRoute));
    advanceBridge(3);
    ASSERT_TRUE(periodsUntil(
        [&] { return app->text(QStringLiteral("processingTitle")) == QStringLiteral("Success"); }));
    ASSERT_TRUE(app->tap(QStringLiteral("doneButton")));
    mark("staked");

    ASSERT_NO_FATAL_FAILURE(confirmRange());
    // This condition does work as well as test: every check advances the bridge, and the wait ends
    // at the first check that finds three or more completed tasks, or fails after 60 s.
    ASSERT_TRUE(app->waitUntil(
        [&] {
            advanceBridge();
            return completedTasks() >= 3;
        },
        60000));
    app->advance(pollPeriodMs);
    // More tasks taken than completed, such as 4 against 3, means that one is still in hand, so
    // the history opened next has a row to show.
    ASSERT_TRUE(app->waitUntil(
        [&] { return daemonLog().count(QStringLiteral("took task")) > completedTasks(); }, 20000));
    ASSERT_TRUE(app->tap(QStringLiteral("historyArrow")));
    ASSERT_TRUE(app->waitUntil([&] {
        auto* list = qobject_cast<QAbstractItemView*>(app->find(QStringLiteral("historyList")));
        return list && list->model()->rowCount() > 0;
    }));
    // The same arrow closes the panel again. The rows were waited for first, so the peak noted
    // below includes the filled list.
    ASSERT_TRUE(app->tap(QStringLiteral("historyArrow")));
    mark("running");

    // One button serves several states: it opened the stake alert before the stake, it pauses the
    // running operator here, and further down it starts the operator again.
    ASSERT_TRUE(app->tap(QStringLiteral("runButton")));
    ASSERT_TRUE(waitForRoute(ShowResumeAlert::route));
    ASSERT_TRUE(periodsUntil([&] { return !app->routes().contains(ShowResumeAlert::route); }));
    app->advance(500);
    ASSERT_TRUE(waitForRoute(ShowDoneAlert::route));
    // The alert being open does not show that the period's earnings have arrived, so the session's
    // value is awaited before the alert is closed.
    ASSERT_TRUE(app->waitUntil([&] { return session.periodEndEarnings > 0; }));
    ASSERT_TRUE(app->tap(QStringLiteral("doneButton")));
    mark("paused");

    ASSERT_TRUE(app->tap(QStringLiteral("runButton")));
    // The stake is still in place, so starting again leads straight to the range dialog and no
    // stake alert is expected.
    ASSERT_NO_FATAL_FAILURE(confirmRange());
    mark("resumed");

    ASSERT_TRUE(app->tap(QStringLiteral("statusSetting")));
    ASSERT_TRUE(app->waitUntil([&] { return app->isShown(QStringLiteral("settingQuit")); }));
    ASSERT_TRUE(app->tap(QStringLiteral("settingQuit")));
    ASSERT_TRUE(waitForRoute(QStringLiteral("quitAlert")));
    ASSERT_TRUE(app->tap(QStringLiteral("quitConfirm")));
    ASSERT_TRUE(waitForRoute(QStringLiteral("quitProcessingAlert")));
    ASSERT_TRUE(
        app->waitUntil([&] { return session.runStatus == OPERATOR_RUN_STATUE::OPERATOR_NON; }));
    // periodsUntil calls this several times per period, and each call advances the bridge before
    // looking at the route. The number of bridge steps is therefore not fixed; only the end state,
    // home on top, is.
    ASSERT_TRUE(periodsUntil([&] {
        advanceBridge();
        return app->topRoute() == Routes::home;
    }));
    app->advance(ShowQuitProcessingWidget::unstakedDelayMs);
    ASSERT_TRUE(waitForRoute(QStringLiteral("unstakedSuccessAlert")));
    ASSERT_TRUE(app->tap(QStringLiteral("unstakedDone")));
    mark("unstaked");

    ASSERT_TRUE(app->waitUntil([&] { return app->isShown(QStringLiteral("image_reduction")); }));
    ASSERT_TRUE(app->tap(QStringLiteral("image_reduction")));
    ASSERT_TRUE(waitForRoute(QStringLiteral("withdrawAlert")));
    ASSERT_TRUE(app->type(QStringLiteral("withdrawAddress"), receiver));
    ASSERT_TRUE(app->tap(QStringLiteral("withdrawConfirm")));
    ASSERT_TRUE(
        app->waitUntil([&] { return !app->routes().contains(QStringLiteral("withdrawAlert")); }));
    mark("withdrawn");

    ASSERT_TRUE(app->tap(QStringLiteral("settingLogOut")));
    ASSERT_TRUE(waitForRoute(QStringLiteral("logoutAlert")));
    ASSERT_TRUE(app->tap(QStringLiteral("logoutConfirm")));
    ASSERT_TRUE(waitForRoute(Routes::login));
    app->settle(300);
    mark("logged out");

    // The peak does not fall when memory is freed, so this one reading covers the whole walk. A
    // failed ASSERT returns before it, so a broken walk prints no figure.
    std::printf("lifecycle_peak_kb %lld\n", procStatusKb("VmHWM"));
    std::fflush(stdout);
}

} // namespace
