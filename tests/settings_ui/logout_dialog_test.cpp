// The logout dialog: a running operator is paused first (once), any other is not; the logout
// goes on whatever the daemon answers, and the login screen is the only route afterwards.
#include "settings_fixture.h"

#include "common/common_info_helper.h"
#include "scoped_env.h"
#include "ui/screens/alert/quit/show_logout_alert.h"
#include "ui/screens/alert/quit/show_logout_widget.h"

#include <QPushButton>
#include <QTest>

namespace {

const QString logoutRoute = QStringLiteral("logoutAlert");
const QString pauseLine = QStringLiteral("----- pause------");

class LogoutDialog : public SettingsFixture {
protected:
    void SetUp() override {
        SettingsFixture::SetUp();
        openHome();
        scheduler.advance(2000); // the arrival's own pause, out of the way
        ASSERT_TRUE(waitUntil([&] { return daemonCalls(QStringLiteral("pause")) == 1; }));
        drain();
    }
    void open() {
        ShowLogoutAlert::showLogoutAlert();
        settle();
    }
    int pausesLogged() const { return int(logged(pauseLine).size()); }
};

TEST_F(LogoutDialog, BackClosesAndChangesNothing) {
    open();
    ASSERT_EQ(topRoute(), logoutRoute);
    EXPECT_EQ(textOf(QStringLiteral("logoutMessage")),
              QStringLiteral("Make sure to back up your \nsecret phrases before logging out."));
    EXPECT_TRUE(find<QWidget>(QStringLiteral("image_secret")));
    picture(QStringLiteral("logout_dialog"));
    click(find<QPushButton>(QStringLiteral("logoutBack")));
    EXPECT_EQ(routeNames(), QStringList{Routes::home});
    EXPECT_FALSE(CommonInfoHelper::instance().operatorUuid.isEmpty());
}

TEST_F(LogoutDialog, PausesOnlyARunningOperatorThenLogsOut) {
    struct Case {
        OPERATOR_RUN_STATUE runStatus;
        bool daemonUp;
        int pauses;
    };
    const Case cases[] = {
        {OPERATOR_RUN_STATUE::OPERATOR_RUN, true, 1},
        {OPERATOR_RUN_STATUE::OPERATOR_RUN, false, 1},
        {OPERATOR_RUN_STATUE::OPERATOR_PAUSE, true, 0},
        {OPERATOR_RUN_STATUE::OPERATOR_NON, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toString(c.runStatus).toStdString() + (c.daemonUp ? "" : ", daemon down"));
        CommonInfoHelper& session = CommonInfoHelper::instance();
        session.operatorUuid = QStringLiteral("7");
        session.mainAddress = QStringLiteral("tb1pmain");
        session.runStatus = c.runStatus;
        store.values.insert(CommonInfoHelper::operatorUuidKey, session.operatorUuid);
        processes.setScript({});
        const int callsBefore = int(processes.calls().size());
        ScopedEnv env;
        // Nothing listens on the peers' port once the daemon is pointed one below it.
        if (!c.daemonUp) env.set("OMBRIX_OPERATOR_PORT", QString::number(peers.port() - 1));
        const int pausesBefore = pausesLogged();
        navigatorKey.currentState()->replaceAllNamed(Routes::home, false);
        settle();
        open();

        // No event loop yet: the pause, if any, is in flight.
        QTest::mouseClick(find<QPushButton>(QStringLiteral("logoutConfirm")), Qt::LeftButton);
        auto* dialog = find<ShowLogoutWidget>(QStringLiteral("logoutWidget"));
        if (c.pauses) {
            // The dialog waits for the answer, and takes no second choice meanwhile.
            ASSERT_TRUE(dialog);
            EXPECT_TRUE(dialog->leaving());
            EXPECT_FALSE(find<QPushButton>(QStringLiteral("logoutBack"))->isEnabled());
            EXPECT_FALSE(find<QPushButton>(QStringLiteral("logoutConfirm"))->isEnabled());
        }
        ASSERT_TRUE(waitForTop(Routes::login));
        EXPECT_EQ(routeNames(), QStringList{Routes::login});
        drain();
        EXPECT_EQ(pausesLogged() - pausesBefore, c.pauses);

        // The logout ran: session cleared, store emptied, pollers stopped, daemon killed.
        EXPECT_TRUE(session.operatorUuid.isEmpty());
        EXPECT_EQ(session.runStatus, OPERATOR_RUN_STATUE::OPERATOR_NON);
        EXPECT_FALSE(store.values.contains(CommonInfoHelper::operatorUuidKey));
        ASSERT_GT(int(processes.calls().size()), callsBefore);
        EXPECT_EQ(processes.calls().back().program, QStringLiteral("pkill"));
        const int infoCalls = bridgeCalls(QStringLiteral("bridge_queryOperatorInfo"));
        scheduler.advance(300'000);
        drain();
        EXPECT_EQ(bridgeCalls(QStringLiteral("bridge_queryOperatorInfo")), infoCalls);
    }
}

} // namespace
