/*
 * Checks that the tray icon and tooltip follow the operator's health and that the menu opens the
 * right windows or quits. Health and session are process-wide singletons, so SetUp clears them,
 * installs a fake scheduler and a notification recorder, and points HOME at an empty temporary
 * folder. Tests call makeTray() first, then change a fact or trigger a menu action and read the
 * tray back. TearDown destroys the tray before it takes the installed instances out again.
 */
#include "ui/desktop/tray_status.h"

#include "common/common_info_helper.h"
#include "fake_scheduler.h"
#include "main/my_app.h"
#include "recorders.h"
#include "scoped_env.h"
#include "server/asset_paths.h"
#include "ui/desktop/daemon_log_window.h"
#include "ui/ui_utils/image_util.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

using State = OperatorHealth::State;

class TrayStatusTest : public ::testing::Test {
protected:
    void SetUp() override {
        Scheduler::setInstance(&scheduler);
        DesktopNotifier::setInstance(&notifications);
        AssetPaths::setOverride(QStringLiteral(OMBRIX_BUILD_ASSET_DIR));
        env.set("HOME", home.path());
        // Assigning a new object clears what an earlier test left in the session, such as a run
        // status, which would otherwise spoil the NotRunning start that the icon test expects.
        CommonInfoHelper::instance() = CommonInfoHelper();
        OperatorHealth::instance().reset();
    }
    void TearDown() override {
        // The tray was given a raw pointer to the window, so it has to go first.
        tray.reset();
        window.reset();
        OperatorHealth::instance().reset();
        AssetPaths::setOverride({});
        DesktopNotifier::setInstance(nullptr);
        Scheduler::setInstance(nullptr);
    }
    void makeTray() {
        window = std::make_unique<QWidget>();
        window->resize(400, 300);
        window->show();
        tray = std::make_unique<TrayStatus>(window.get());
    }
    // Looks the action up by object name, not by its visible text. An unknown name gives null, so
    // the names used in the tests must match those set on the menu's actions.
    QAction* action(const char* name) const {
        return tray->menu()->findChild<QAction*>(QString::fromLatin1(name));
    }
    // Runs the event loop until it is told to quit; false when nothing quit it (the guard
    // ends the loop with 1). The guard timer ends with the call, so it cannot fire into a
    // later test.
    static bool quitsWhen(const std::function<void()>& act) {
        // Posted and not called directly, since a quit requested before exec() has started would
        // have no effect.
        QTimer::singleShot(0, act);
        QTimer guard;
        guard.setSingleShot(true);
        guard.callOnTimeout([] { QCoreApplication::exit(1); });
        guard.start(10000);
        return QApplication::exec() == 0;
    }

    FakeScheduler scheduler;
    NotificationRecorder notifications;
    ScopedEnv env;
    QTemporaryDir home;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<TrayStatus> tray;
};

TEST_F(TrayStatusTest, IconAndTooltipFollowTheHealth) {
    makeTray();
    OperatorHealth& health = OperatorHealth::instance();
    CommonInfoHelper& session = CommonInfoHelper::instance();
    struct Step {
        std::function<void()> fact;
        State state;
        const char* tooltip;
    };
    // The facts pile up and none is taken back, so the order also tests precedence: an unreachable
    // bridge outranks paused, slashing outranks the bridge, and an ended daemon outranks slashing.
    // Moving a row would change what it should expect.
    const Step steps[] = {
        {[] {}, State::NotRunning, "Ombrix\nOperator not running"},
        {[&] { session.setRunStatus(OPERATOR_RUN_STATUE::OPERATOR_RUN); }, State::Running,
         "Ombrix\nOperator running"},
        {[&] { session.setRunStatus(OPERATOR_RUN_STATUE::OPERATOR_PAUSE); }, State::Paused,
         "Ombrix\nOperator paused"},
        {[&] { health.peerAnswered(OperatorHealth::Peer::Bridge, false); }, State::PeerUnreachable,
         "Ombrix\nCannot reach the bridge"},
        {[&] { health.slashedSeen(true); }, State::Slashed, "Ombrix\nSecurity deposit slashed"},
        {[&] { health.daemonEnded(true); }, State::DaemonEnded, "Ombrix\nOperator daemon ended"},
    };
    QStringList icons;
    for (const Step& step : steps) {
        step.fact();
        SCOPED_TRACE(step.tooltip);
        EXPECT_EQ(health.state(), step.state);
        EXPECT_EQ(tray->icon()->toolTip(), step.tooltip);
        const QString icon = TrayStatus::iconName(step.state);
        const QImage expected = ImageUtil::pixmap(icon).toImage();
        ASSERT_FALSE(expected.isNull()) << icon.toStdString();
        // Images in different formats do not compare equal, so the tray's image is first brought
        // to the format of the expected one.
        EXPECT_EQ(tray->icon()
                      ->icon()
                      .pixmap(expected.size())
                      .toImage()
                      .convertToFormat(expected.format()),
                  expected);
        icons << icon;
    }
    // Two states sharing an icon name would leave fewer than six entries here.
    icons.removeDuplicates();
    EXPECT_EQ(icons.size(), 6) << "every state has its own icon";
}

TEST_F(TrayStatusTest, TheMenuShowsTheWindowAndOneDaemonLogWindow) {
    makeTray();
    QStringList texts;
    for (QAction* a : tray->menu()->actions())
        if (!a->isSeparator()) texts << a->text();
    EXPECT_EQ(texts, (QStringList{"Show window", "Daemon log", "Quit"}));

    window->hide();
    action("trayShowWindow")->trigger();
    EXPECT_TRUE(window->isVisible());

    // The log window is not made with the tray; the pointer stays null until the menu asks for it.
    EXPECT_EQ(tray->logWindow(), nullptr);
    action("trayDaemonLog")->trigger();
    DaemonLogWindow* log = tray->logWindow();
    ASSERT_NE(log, nullptr);
    EXPECT_TRUE(log->isVisible());
    // Closing the application window quits even while the log is open.
    EXPECT_FALSE(log->testAttribute(Qt::WA_QuitOnClose));
    // HOME is the empty temporary folder, so the window reports a missing log, and the message
    // reveals the path worked out from HOME.
    EXPECT_EQ(log->findChild<QLabel*>("daemonLogPath")->text(),
              "No log at " + home.path() +
                  "/operator_for_mac/.logs/virad-operator/operator.log yet: the daemon writes it "
                  "once it runs.");
    action("trayDaemonLog")->trigger();
    EXPECT_EQ(tray->logWindow(), log) << "one log window at a time";
}

TEST_F(TrayStatusTest, QuitEndsTheApplication) {
    makeTray();
    // With the log open, the quit has a second top-level window to deal with.
    tray->showDaemonLog();
    EXPECT_TRUE(quitsWhen([this] { action("trayQuit")->trigger(); }));
}

TEST_F(TrayStatusTest, Screenshot) {
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        GTEST_SKIP() << "no system tray on this display: tray_menu.png not written";
    MyApp::setUpApplication();
    makeTray();
    // The tray embeds and paints the icon in its own time (the display's, not the app's).
    QDeadlineTimer embedded(2000);
    // The icon's geometry is of use once the tray has embedded it, so events run for the full two
    // seconds; nothing ends the wait early.
    while (!embedded.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    // The icon where the tray put it, and its menu opened under it.
    const QRect icon = tray->icon()->geometry();
    // popup() returns at once, where exec() would block the test. The event rounds that follow
    // give the menu time to appear before the grab.
    tray->menu()->popup(icon.bottomLeft() + QPoint(0, 4));
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
    const QRect area = icon.united(tray->menu()->geometry()).adjusted(-8, -8, 8, 8);
    QDir().mkpath(QStringLiteral(OMBRIX_SCREENSHOT_DIR));
    // Window id 0 grabs from the screen itself, which is needed because the icon and the menu are
    // not part of one window of the application.
    QGuiApplication::primaryScreen()
        ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
        .save(QStringLiteral(OMBRIX_SCREENSHOT_DIR "/tray_menu.png"));
    tray->menu()->hide();
}

} // namespace
