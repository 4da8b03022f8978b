// Leaving the operator role from the window, against the devnet and the daemon the
// application installed and started: quit a running operator, follow the unstake to its end,
// withdraw everything to a devnet address, and log out back to the login screen.
#include "integration_fixture.h"

#include "await_task.h"
#include "common/common_info_helper.h"
#include "common/event_bus.h"
#include "common/navigator.h"
#include "common/result_map.h"
#include "main/my_app.h"
#include "network/apis/operator_api_service.h"
#include "server/binary_server.h"
#include "ui/screens/alert/quit/show_quit_processing_widget.h"
#include "ui/screens/alert/quit/show_withdraw_widget.h"
#include "ui/screens/home/home_screen.h"
#include "ui/screens/home/subs/setting_widget.h"
#include "ui/ui_utils/text_field.h"
#include "ui/widgets/route_stack.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace integration;

namespace {

// A signet address outside the operator's three (the BIP-173 example).
const QString receiver = QStringLiteral("tb1qw508d6qejxtdg4y5r3zarvary0c5xw7kxpjzsx");

class QuitWalk : public IntegrationTest {
protected:
    void SetUp() override {
        IntegrationTest::SetUp();
        static bool applicationSetUp = false;
        if (!applicationSetUp) {
            MyApp::setUpApplication();
            applicationSetUp = true;
        }
    }
    void TearDown() override {
        window.reset();
        settle(50);
        IntegrationTest::TearDown();
    }

    // The window, on the home route, with the session as it stands (stored, so the welcome
    // screen that every window starts on reads the same back).
    void openWindow() {
        store.holdSessionOf(CommonInfoHelper::instance());
        window = std::make_unique<MyApp>();
        window->show();
        QObject::connect(window->routes(), &RouteStack::changed, window.get(),
                         [this] { visited << topRoute(); });
        navigatorKey.currentState()->replaceAllNamed(Routes::home, false);
        settle(50);
    }

    QString topRoute() const {
        const QStringList names = window->routes()->routeNames();
        return names.isEmpty() ? QString() : names.last();
    }
    template <typename T> T* find(const QString& name) const { return window->findChild<T*>(name); }
    void click(QWidget* widget) {
        ASSERT_TRUE(widget);
        QTest::mouseClick(widget, Qt::LeftButton);
        settle(20);
    }
    // The quit-progress dialog asks every 360 s; a tick that finds an earlier query still
    // under way is skipped, so time moves on a period at a time until done holds.
    bool untilStakeStatus(const std::function<bool()>& done) {
        for (int period = 0; period < 4; ++period) {
            scheduler.advance(360'000);
            if (waitUntil(done, 3000)) return true;
        }
        return false;
    }

    std::unique_ptr<MyApp> window;
    QStringList visited;
};

TEST_F(QuitWalk, QuitUnstakeWithdrawAndLogOut) {
    ASSERT_NO_FATAL_FAILURE(startDevnet());
    ASSERT_EQ(awaitTask(BinaryServer::instance().runScript()).value(QStringLiteral("status")),
              QVariant(true));
    deriveSessionKeys();
    ASSERT_NO_FATAL_FAILURE(registerOperator());
    ASSERT_TRUE(openHomeThroughRunScript());
    stakeToCommitteeSigned();
    // Running, as the status card leaves it: a range and the receive task started.
    OperatorApiService api;
    ASSERT_FALSE(isFailure(awaitTask(api.submitAmountRange(0.01, 0.001))));
    ASSERT_FALSE(isFailure(awaitTask(api.startReceiveTask())));
    CommonInfoHelper& session = CommonInfoHelper::instance();
    session.runStatus = OPERATOR_RUN_STATUE::OPERATOR_RUN;

    QStringList events;
    QObject listener;
    eventBus.on<ShowWithdrawIconEvent>(&listener, [&](const ShowWithdrawIconEvent& e) {
        events << QStringLiteral("withdrawIcon:") + (e.visible ? "true" : "false");
    });
    eventBus.on<UpdateStateEvent>(&listener, [&](const UpdateStateEvent& e) {
        events << QStringLiteral("updateState:") + toString(e.runStatus);
    });

    openWindow();
    auto* home = find<HomeScreen>(QStringLiteral("homeScreen"));
    ASSERT_TRUE(home);
    // The home screen's own stake query on arrival tells the withdraw icon (and with it the
    // panel's quit entry) first: the panel below is opened after it, as a user's would be.
    ASSERT_TRUE(waitUntil([&] { return events.contains(QStringLiteral("withdrawIcon:false")); }));
    // The history panel shows while running; the status card's settings image opens the panel.
    home->onRunningChanged(true);
    auto* runButton = find<QLabel>(QStringLiteral("runButton"));
    ASSERT_TRUE(runButton);
    EXPECT_EQ(runButton->property("image"), QStringLiteral("resume"));
    click(find<QLabel>(QStringLiteral("statusSetting")));
    auto* panel = find<SettingWidget>(QStringLiteral("settingPanel"));
    ASSERT_TRUE(panel);
    ASSERT_TRUE(waitUntil([&] { return panel->showQuit(); })) << "staked: the quit entry shows";

    // Quit: the daemon unstakes, the progress dialog follows the bridge.
    click(find<QLabel>(QStringLiteral("settingQuit")));
    ASSERT_EQ(topRoute(), QStringLiteral("quitAlert"));
    click(find<QPushButton>(QStringLiteral("quitConfirm")));
    // The daemon's answer to the unstake, not a stake query that saw the quit first, is what
    // the checks below are about.
    ASSERT_TRUE(waitUntil([&] {
        return events.contains(QStringLiteral("updateState:OPERATOR_RUN_STATUE.OPERATOR_NON")) &&
               topRoute() == QStringLiteral("quitProcessingAlert");
    }));
    EXPECT_EQ(session.runStatus, OPERATOR_RUN_STATUE::OPERATOR_NON);
    EXPECT_EQ(runButton->property("image"), QStringLiteral("start_operator"));
    EXPECT_FALSE(home->operatorRunning());
    EXPECT_TRUE(home->showSetting());
    auto* progress = find<ShowQuitProcessingWidget>(QStringLiteral("quitProcessingWidget"));
    ASSERT_TRUE(progress);
    ASSERT_TRUE(
        waitUntil([&] { return progress->latestStatus() == STAKE_STATUS::PEGIN_TO_BE_FINISHED; }));

    const STAKE_STATUS walk[] = {STAKE_STATUS::PEGOUT_TO_BE_FINISHED,
                                 STAKE_STATUS::UNSTAKE_TO_BE_SUBMITTED,
                                 STAKE_STATUS::UNSTAKE_SUBMITTED};
    for (STAKE_STATUS next : walk) {
        SCOPED_TRACE(toString(next).toStdString());
        devnet->rpc(QStringLiteral("admin_advance"), QJsonArray{});
        ASSERT_TRUE(untilStakeStatus([&] { return progress->latestStatus() == next; }))
            << toString(progress->latestStatus()).toStdString();
        EXPECT_EQ(topRoute(), QStringLiteral("quitProcessingAlert"));
    }
    devnet->rpc(QStringLiteral("admin_advance"), QJsonArray{});
    events.clear();
    ASSERT_TRUE(untilStakeStatus([&] { return topRoute() == Routes::home; }));
    ASSERT_TRUE(waitUntil([&] { return events.contains(QStringLiteral("withdrawIcon:true")); }));
    scheduler.advance(500);
    ASSERT_EQ(topRoute(), QStringLiteral("unstakedSuccessAlert"));
    click(find<QPushButton>(QStringLiteral("unstakedDone")));

    // The balance card's withdraw icon, then everything to the receiver.
    auto* withdrawIcon = find<QLabel>(QStringLiteral("image_reduction"));
    ASSERT_TRUE(withdrawIcon);
    ASSERT_TRUE(waitUntil([&] { return withdrawIcon->isVisible(); }));
    click(withdrawIcon);
    ASSERT_EQ(topRoute(), QStringLiteral("withdrawAlert"));
    auto* withdraw = find<ShowWithdrawWidget>(QStringLiteral("withdrawWidget"));
    ASSERT_TRUE(waitUntil([&] { return withdraw->balance().toDouble() > 1.0; }))
        << "the returned deposit and what was left";
    const qint64 expected = qRound64(withdraw->balance().toDouble() * 100000000);
    auto* field = find<CustomTextField>(QStringLiteral("withdrawAddress"));
    field->setFocus();
    QTest::keyClicks(field, receiver);
    click(find<QPushButton>(QStringLiteral("withdrawConfirm")));
    ASSERT_TRUE(waitUntil([&] { return topRoute() == Routes::home; }));
    const QJsonObject balances = devnet->rpc(QStringLiteral("admin_state"), QJsonArray{})
                                     .toObject()
                                     .value(QStringLiteral("balances"))
                                     .toObject();
    EXPECT_EQ(balances.value(receiver).toInteger(), expected);
    EXPECT_EQ(balances.value(session.mainAddress).toInteger(), 0);

    // Log out: the login screen alone, the daemon ended, and no error screen for its end.
    click(find<QLabel>(QStringLiteral("settingLogOut")));
    ASSERT_EQ(topRoute(), QStringLiteral("logoutAlert"));
    click(find<QPushButton>(QStringLiteral("logoutConfirm")));
    ASSERT_TRUE(waitUntil([&] { return topRoute() == Routes::login; }));
    EXPECT_TRUE(waitUntil([&] { return homeProcesses().isEmpty(); }, 10000))
        << "the daemon outlived the logout";
    settle(500);
    EXPECT_EQ(window->routes()->routeNames(), QStringList{Routes::login});
    EXPECT_FALSE(visited.contains(Routes::errorLogs)) << visited.join(',').toStdString();
    EXPECT_FALSE(store.values.contains(CommonInfoHelper::operatorUuidKey));
}

} // namespace
