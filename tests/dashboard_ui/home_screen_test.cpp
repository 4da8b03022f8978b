/*
 * Runs the home screen inside the app, with a fake bridge, daemon and clock. A test sets the
 * replies it wants before openHome(), because the screen sends its queries on arrival; it then
 * advances the scheduler, waits for the call counts and checks where the replies went: the
 * CommonInfoHelper session, the event bus, the banner or the stack of routes. The session is a
 * single shared object, so values stay in it from one step to the next. Later tests call the
 * screen's own handlers to change the run state and the settings panel, and check layout, focus
 * order and what a screen reader can reach.
 */
#include "dashboard_fixture.h"

#include "common/common_info_helper.h"
#include "common/event_bus.h"
#include "common/toast.h"
#include "screenshot.h"
#include "server/timers/shared_pollers.h"
#include "ui/screens/home/home_screen.h"
#include "ui/screens/home/subs/history_widget.h"
#include "ui/screens/home/subs/home_hooks.h"
#include "ui/ui_utils/accessibility.h"
#include "ui/ui_utils/focus_ring.h"
#include "ui/ui_utils/image_util.h"
#include "ui/ui_utils/screen_utils.h"
#include "ui/ui_utils/toast_overlay.h"
#include "ui/widgets/route_stack.h"

#include <QApplication>
#include <QLabel>

#include <QTest>

namespace {

// Bridge method names, used as keys both to set a result and to count the calls.
const QString stakeStatus = QStringLiteral("bridge_queryOperatorStakeStatus");
const QString operatorInfo = QStringLiteral("bridge_queryOperatorInfo");
const QString bridgeInfo = QStringLiteral("bridge_queryBridgeOperatorInfo");

} // namespace

class HomeScreenTest : public DashboardFixture {
protected:
    // Null when top() is not a HomeScreen, so a test must have opened it first.
    HomeScreen* home() const { return qobject_cast<HomeScreen*>(top()); }
    QWidget* banner() const { return find<QWidget>(QStringLiteral("slashedBanner")); }
    // Lets one operator-information period pass and its reply arrive.
    void nextOperatorInfo() {
        // The wait below asks for exactly one more call, since one period is one query.
        const int before = bridgeCalls(operatorInfo);
        scheduler.advance(300 * 1000);
        ASSERT_TRUE(waitUntil([&] { return bridgeCalls(operatorInfo) == before + 1; }));
        drain();
    }
};

TEST_F(HomeScreenTest, ArrivalStepsRunInOrderAtTheirTimes) {
    // The handler is registered before the screen opens, so an event sent during arrival is not
    // missed. The list records every event, which lets the test check that just one came.
    QList<bool> withdrawIcon;
    QObject listener;
    eventBus.on<ShowWithdrawIconEvent>(
        &listener, [&](const ShowWithdrawIconEvent& e) { withdrawIcon << e.visible; });
    openHome(true);
    ASSERT_NE(home(), nullptr);
    ASSERT_TRUE(waitUntil([&] {
        return bridgeCalls(stakeStatus) == 1 && bridgeCalls(bridgeInfo) == 1 &&
               bridgeCalls(operatorInfo) == 1 && !withdrawIcon.isEmpty();
    }));
    drain();
    const CommonInfoHelper& session = CommonInfoHelper::instance();
    // Two separate ranges from two replies: the bridge's pegin limits and the operator's support
    // amounts.
    EXPECT_EQ(session.bridgeMinPegin, 200000);
    EXPECT_EQ(session.bridgeMaxPegin, 50000000);
    EXPECT_EQ(session.minSupportAmount, 250000);
    EXPECT_EQ(session.maxSupportAmount, 5000000);
    EXPECT_EQ(withdrawIcon, QList<bool>{false}) << "staked: no withdraw icon";
    EXPECT_EQ(routes()->routeNames(), QStringList{Routes::home}) << "no quit under way";

    const QStringList withTutorial{Routes::home, QStringLiteral("newHelpAlert")};
    // The steps are pinned to the millisecond by stopping 1 ms short each time: no tutorial at 999
    // and the tutorial at 1000, then no pause call at 1999 and one at 2000.
    scheduler.advance(999);
    EXPECT_EQ(routes()->routeNames(), QStringList{Routes::home});
    scheduler.advance(1);
    EXPECT_EQ(routes()->routeNames(), withTutorial);
    scheduler.advance(999);
    drain();
    EXPECT_EQ(daemonCalls(QStringLiteral("pause")), 0);
    scheduler.advance(1);
    EXPECT_TRUE(waitUntil([&] { return daemonCalls(QStringLiteral("pause")) == 1; }));

    // The operator record comes again every 300 s; nothing else repeats.
    scheduler.advance(300 * 1000 - 2000);
    // With the 2000 ms already spent, the clock now stands at 300 s after opening, when the second
    // operator query is due.
    ASSERT_TRUE(waitUntil([&] { return bridgeCalls(operatorInfo) == 2; }));
    drain();
    EXPECT_EQ(bridgeCalls(stakeStatus), 1);
    EXPECT_EQ(bridgeCalls(bridgeInfo), 1);
    EXPECT_EQ(daemonCalls(QStringLiteral("pause")), 1);
    EXPECT_EQ(routes()->routeNames(), withTutorial);
    // Closes the tutorial so that the picture shows the dashboard itself.
    closeTopRoute();
    scheduler.advance(200);
    shoot(QStringLiteral("home_arrival"));
}

TEST_F(HomeScreenTest, WithoutTheTutorialFlagNoTutorialOpens) {
    openHome(false);
    // Well past the 1000 ms at which the tutorial would have opened.
    scheduler.advance(5000);
    drain();
    EXPECT_EQ(routes()->routeNames(), QStringList{Routes::home});
}

TEST_F(HomeScreenTest, TabVisitsEveryControlOnceEachNamedAsAButtonOrField) {
    openHome(false);
    QApplication::setActiveWindow(app.get());
    // The walk starts only when the operator record has been asked for and no overlay is up.
    ASSERT_TRUE(waitUntil([&] {
        return bridgeCalls(operatorInfo) == 1 && overlay()->kind() == ToastOverlay::Kind::None;
    }));
    drain();
    QStringList names;
    QWidget* first = nullptr;
    // The walk ends when focus returns to the control it started from. The limit of 40 only keeps
    // a broken focus chain from looping for ever.
    for (int i = 0; i < 40; ++i) {
        // Sent to the window and not to a widget, so Qt passes the key to whichever control has
        // the focus at that moment.
        QTest::keyClick(app->windowHandle(), Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        // Focus must not leave the home screen, and null would mean that a Tab press lost it.
        ASSERT_TRUE(focus && home()->isAncestorOf(focus));
        if (focus == first) break;
        if (!first) first = focus;
        const QAccessible::Role role = Accessibility::role(focus);
        EXPECT_TRUE(role == QAccessible::Button || role == QAccessible::PageTab ||
                    role == QAccessible::EditableText)
            << focus->objectName().toStdString() << " reads as role " << role;
        EXPECT_FALSE(Accessibility::name(focus).isEmpty()) << focus->objectName().toStdString();
        names << Accessibility::name(focus);
    }
    for (const char* name : {"Settings", "Copy address", "Start", "Deposit"})
        EXPECT_TRUE(names.contains(QString::fromLatin1(name)))
            << name << ": " << names.join(", ").toStdString();
    // removeDuplicates() returns how many entries it removed, so 0 means that no name came twice.
    // It also fails if two different controls share a name.
    EXPECT_EQ(names.removeDuplicates(), 0) << "each control takes one turn";

    while (Accessibility::name(QApplication::focusWidget()) != QStringLiteral("Start"))
        QTest::keyClick(app->windowHandle(), Qt::Key_Tab);
    EXPECT_TRUE(FocusRing::visibleRing());
    scheduler.advance(200);
    shoot(QStringLiteral("a11y_focus_home"));
}

// Runs in the hidpi test, at QT_SCALE_FACTOR=2; skipped elsewhere.
TEST_F(HomeScreenTest, AtScaleTwoDrawingsComeFromTheirLargeRastersInTheSameLayout) {
    // The skip also leaves the test at once, so the checks below can rely on a ratio of at least
    // 2.
    if (qApp->devicePixelRatio() < 2) GTEST_SKIP() << "only at QT_SCALE_FACTOR=2";
    EXPECT_TRUE(ImageUtil::path(QStringLiteral("paste_icon"), 2).endsWith("paste_icon@2x.png"));
    openHome(false);
    ASSERT_TRUE(waitUntil([&] {
        return bridgeCalls(operatorInfo) == 1 && overlay()->kind() == ToastOverlay::Kind::None;
    }));
    drain();
    auto* run = find<QLabel>(QStringLiteral("runButton"));
    ASSERT_TRUE(run);
    // A pixmap's width counts the pixels of its raster, 896 here, while the label's width below is
    // its size in the layout. The large raster must not enlarge the label.
    EXPECT_EQ(run->pixmap().width(), 4 * 224) << "the start drawing at four times its size";
    EXPECT_EQ(run->width(), ScreenUtils::px(260)) << "in design units";
    scheduler.advance(200);
    shoot(QStringLiteral("hidpi_home"));

    HomeHooks::showDepositAddressAlert();
    drain();
    shoot(QStringLiteral("hidpi_deposit_dialog"));

    routes()->replaceAllNamed(Routes::login);
    drain();
    shoot(QStringLiteral("hidpi_login"));
}

TEST_F(HomeScreenTest, TheFirstStakeQueryTellsTheWithdrawIconAndFollowsAQuitUnderWay) {
    struct Case {
        QByteArray result; // empty: the query fails
        bool withdrawIcon;
        bool quitProgress;
    };
    // A stake list with one record, in which only the status differs between the cases.
    const auto record = [](const char* status) {
        return QByteArray(R"([{"stake_tx_id":"tx","stake_status":")") + status + "\"}]";
    };
    // Only Unstaked shows the withdraw icon. The five statuses of a quit in progress open the
    // progress dialog and keep the icon hidden. The rest, an empty list and a failed query
    // included, do neither, but the event with false is still sent.
    const Case cases[] = {
        {record("CommitteeSigned"), false, false},
        {record("Unstaked"), true, false},
        {record("PeginToBeFinished"), false, true},
        {record("PegoutToBeFinished"), false, true},
        {record("UnstakeToBeSubmitted"), false, true},
        {record("UnstakeSubmitted"), false, true},
        {record("UnstakeSubmittedFailed"), false, true},
        {record("StakeSubmitted"), false, false},
        {"[]", false, false},
        {{}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result.isEmpty() ? "failed query" : c.result.constData());
        // A text where a list is expected stands for the failed query.
        if (c.result.isEmpty())
            bridgeResult(stakeStatus, R"("not a list")");
        else
            bridgeResult(stakeStatus, c.result);
        messages().clear();
        QList<bool> withdrawIcon;
        QObject listener;
        eventBus.on<ShowWithdrawIconEvent>(
            &listener, [&](const ShowWithdrawIconEvent& e) { withdrawIcon << e.visible; });
        openHome();
        // The event doubles as the sign that the stake reply has been handled, which makes the
        // route check below meaningful.
        ASSERT_TRUE(waitUntil([&] { return !withdrawIcon.isEmpty(); }));
        drain();
        // Compares the whole list, so a second event would fail the case too.
        EXPECT_EQ(withdrawIcon, QList<bool>{c.withdrawIcon});
        EXPECT_EQ(routes()->routeNames().contains(QStringLiteral("quitProcessingAlert")),
                  c.quitProgress);
        // Every case needs a first stake query of its own, so the app goes and the shared pollers
        // are stopped before the next one opens.
        app.reset();
        SharedPollers::stopAll();
        settle();
    }
}

TEST_F(HomeScreenTest, OperatorRecordSetsTheRangeAndTheBannerBothWays) {
    // The operator is slashed from the very first record, so the banner has to appear without any
    // change of status.
    bridgeResult(operatorInfo, R"({"minSupportAmount":250000,"maxSupportAmount":5000000,)"
                               R"("status":"Slashed"})");
    openHome();
    ASSERT_TRUE(waitUntil([&] { return home()->isSlashed(); }));
    scheduler.advance(3000);
    drain();
    EXPECT_TRUE(banner()->isVisible());
    shoot(QStringLiteral("home_slashed_banner"));
    // A toast at the top leaves the banner readable.
    Toast::showErrorToast(QStringLiteral("The bridge refused the stake: this operator has been "
                                         "slashed. - code (4002)"));
    settle();
    const QWidget* bubble = overlay()->findChild<QWidget*>(QStringLiteral("toastBubble"));
    ASSERT_TRUE(bubble);
    // The banner's bottom edge is mapped into the overlay's parent, and the bubble has to start
    // below it.
    EXPECT_GT(bubble->geometry().top(),
              banner()->mapTo(overlay()->parentWidget(), QPoint(0, banner()->height())).y());
    shoot(QStringLiteral("home_slashed_banner_toast"));
    overlay()->dismiss();
    scheduler.advance(200);
    QTest::mouseClick(banner(), Qt::LeftButton);
    EXPECT_EQ(routes()->routeNames().last(), QStringLiteral("slashedAlert"));
    closeTopRoute();
    settle();

    // A reference to the shared session, so every step below reads its current values.
    const CommonInfoHelper& session = CommonInfoHelper::instance();
    struct Step {
        QByteArray result;
        bool slashed;
        qint64 min, max;
    };
    // The order matters, because each step starts from the state the last one left. The two
    // replies with a bad amount carry the status Active and a minimum of 1, yet the banner stays
    // and the minimum remains 100000: nothing of a bad reply is used. The defaults seen there come
    // from the step before, which had no amounts.
    const Step steps[] = {
        // Another status takes the banner away.
        {R"({"minSupportAmount":300000,"maxSupportAmount":6000000,"status":"Active"})", false,
         300000, 6000000},
        {R"({"minSupportAmount":300000,"maxSupportAmount":6000000,"status":"Slashed"})", true,
         300000, 6000000},
        // Without the keys: the bridge's defaults, and no slashing.
        {R"({})", false, 100000, 100000000},
        {R"({"status":"Slashed"})", true, 100000, 100000000},
        // An amount that is not a whole number: the reply is dropped whole.
        {R"({"minSupportAmount":1,"maxSupportAmount":"5","status":"Active"})", true, 100000,
         100000000},
        {R"({"minSupportAmount":1.5,"status":"Active"})", true, 100000, 100000000},
        // A failed query says nothing new.
        {{}, true, 100000, 100000000},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.result.isEmpty() ? "failed query" : step.result.constData());
        // A text where a record is expected makes the query fail, and the previous values must
        // hold.
        if (step.result.isEmpty())
            bridgeResult(operatorInfo, R"("no record")");
        else
            bridgeResult(operatorInfo, step.result);
        nextOperatorInfo();
        EXPECT_EQ(home()->isSlashed(), step.slashed);
        EXPECT_EQ(banner()->isVisible(), step.slashed);
        EXPECT_EQ(session.minSupportAmount, step.min);
        EXPECT_EQ(session.maxSupportAmount, step.max);
    }
}

TEST_F(HomeScreenTest, BridgeLimitsFallBackToTheDefaultsOnAFailedQuery) {
    // Set to a value that is not the default, so that reading 100000 below proves that the failed
    // query wrote the default and did not just leave the field alone.
    CommonInfoHelper::instance().bridgeMinPegin = 1;
    bridgeResult(bridgeInfo, R"("no limits")");
    openHome();
    ASSERT_TRUE(waitUntil([&] { return bridgeCalls(bridgeInfo) == 1; }));
    drain();
    EXPECT_EQ(CommonInfoHelper::instance().bridgeMinPegin, 100000);
    EXPECT_EQ(CommonInfoHelper::instance().bridgeMaxPegin, 100000000);
}

TEST_F(HomeScreenTest, RunningLaysTheHistoryPanelOverTheDashboard) {
    openHome();
    scheduler.advance(3000); // past the arrival's pause and its overlay
    drain();
    HomeScreen* screen = home();
    QWidget* row = find<QWidget>(QStringLiteral("cardRow"));
    // Kept so that the move down while running and the return after stopping can both be measured
    // against it.
    const int stoppedTop = row->y();
    EXPECT_EQ(find<HistoryWidgetWidget>(QStringLiteral("historyWidget")), nullptr);
    EXPECT_NE(find<QWidget>(QStringLiteral("operatorStatus")), nullptr);
    // The status card at 450 design units, two cards at 521 each, and 20 pixels that are not
    // scaled.
    EXPECT_EQ(row->width(), ScreenUtils::px(450) + 2 * ScreenUtils::px(521) + 20);

    // Calls the handler directly, so the layout is tested without starting anything.
    screen->onRunningChanged(true);
    settle();
    auto* history = find<HistoryWidgetWidget>(QStringLiteral("historyWidget"));
    ASSERT_NE(history, nullptr);
    const int spacer = ScreenUtils::px(170);
    // The spacer joins a vertically centred column, so half of it goes above the row's old place.
    // The tolerance of 1 allows for whole-pixel rounding.
    EXPECT_NEAR(row->y(), stoppedTop + spacer / 2, 1) << "the row moves down by half the spacer";
    // The panel starts at the status card's right edge, above the other two cards.
    EXPECT_NEAR(history->x(), row->x() + ScreenUtils::px(450), 1);
    EXPECT_LE(history->geometry().bottom(), row->y());
    EXPECT_EQ(history->height(), ScreenUtils::px(130));
    ASSERT_TRUE(waitUntil([&] { return daemonCalls(QStringLiteral("processing_stats")) >= 1; }));
    drain();
    shoot(QStringLiteral("home_running_history_collapsed"));

    // Set before the click, because expanding is what loads the list.
    daemonData(QStringLiteral("pending_pegin_tasks"),
               R"({"tasks":[{"amount":150000000,"tx_hash":")" + QByteArray(64, 'a') +
                   R"(","updated_at":"2025-06-15T14:00:00Z"}]})");
    QTest::mouseClick(find<QWidget>(QStringLiteral("historyArrow")), Qt::LeftButton);
    EXPECT_TRUE(screen->historyExpanded());
    ASSERT_TRUE(waitUntil([&] { return history->tasks().size() == 1; }));
    settle();
    EXPECT_EQ(history->height(), ScreenUtils::px(800));
    // The panel's height and a further 15 pixels are taken from the screen's height, and half of
    // what is left lies above the panel.
    EXPECT_NEAR(history->y(), (screen->height() - ScreenUtils::px(800) - 15) / 2, 1)
        << "expanded, the panel is centred alone";
    // Reaching past the middle of the row shows that the panel lies over the cards instead of
    // pushing them down.
    EXPECT_GT(history->geometry().bottom(), row->y() + row->height() / 2) << "it covers the cards";
    // What it covers is in neither the tree nor the Tab order; the status card beside it is.
    QWidget* deposit = find<QWidget>(QStringLiteral("image_add"));
    EXPECT_FALSE(Accessibility::inTree(deposit));
    EXPECT_FALSE(Accessibility::isReachable(deposit));
    EXPECT_TRUE(Accessibility::inTree(find<QWidget>(QStringLiteral("runButton"))));
    shoot(QStringLiteral("home_running_history_expanded"));

    // A change of run state leaves the panel collapsed when it shows again.
    screen->onRunningChanged(false);
    settle();
    EXPECT_TRUE(Accessibility::inTree(deposit));
    EXPECT_FALSE(screen->historyExpanded());
    EXPECT_EQ(find<HistoryWidgetWidget>(QStringLiteral("historyWidget")), nullptr);
    EXPECT_EQ(row->y(), stoppedTop);
    // The settings panel's handler is a second way into the running state and must show the panel
    // just the same.
    screen->onSettingRunningChanged(true);
    settle();
    // Looked up again, since after the stop no such widget was found and the old pointer must not
    // be used.
    history = find<HistoryWidgetWidget>(QStringLiteral("historyWidget"));
    ASSERT_NE(history, nullptr);
    EXPECT_FALSE(history->expanded());
    EXPECT_EQ(history->height(), ScreenUtils::px(130));
}

TEST_F(HomeScreenTest, ATapOnTheDashboardClosesTheSettingsPanel) {
    openHome();
    HomeScreen* screen = home();
    screen->onOpenSetting();
    EXPECT_TRUE(screen->showSetting());
    QTest::mouseClick(find<QWidget>(QStringLiteral("chevronNext")), Qt::LeftButton);
    EXPECT_TRUE(screen->showSetting()) << "a control takes its tap";
    // A label does not handle the mouse press, so Qt passes it up to its parents until the screen
    // gets it and closes the panel. The button above kept its own press.
    QTest::mouseClick(find<QWidget>(QStringLiteral("totalEarnTitle")), Qt::LeftButton);
    EXPECT_FALSE(screen->showSetting()) << "a label takes no tap";
    // Opened again, because the tap on the label has just closed it.
    screen->onOpenSetting();
    // Clicks the screen itself, 5 pixels in from its bottom right corner, to cover a tap that
    // meets no child widget.
    QTest::mouseClick(screen, Qt::LeftButton, {},
                      QPoint(screen->width() - 5, screen->height() - 5));
    EXPECT_FALSE(screen->showSetting());
}
