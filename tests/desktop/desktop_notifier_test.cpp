/*
 * Sends desktop notices through the D-Bus notifier and checks what arrives at a notification
 * service that the test runs itself. DesktopNotifier::instance() is the sending end;
 * NotificationServer stores what it gets in received, which the tests poll with waitUntil because
 * delivery is asynchronous. One test checks the fields of a single notice. The other drives
 * OperatorHealth through a run of events, then checks the order of the resulting notices and that
 * no wallet data appears in them.
 */
#include "common/common_info_helper.h"
#include "common/operator_health.h"
#include "core_fixture.h"
#include "notification_server.h"
#include "wait_until.h"

#include <QDeadlineTimer>
#include <functional>

namespace {

// Waits for the bus round trip (not for an application delay).
class DesktopNotifierTest : public CoreFixture {
protected:
    void SetUp() override {
        CoreFixture::SetUp();
        DesktopNotifier::setInstance(nullptr); // the real one, over the bus
        ASSERT_TRUE(server.registered())
            << "needs a private session bus of its own: run under dbus-run-session";
    }

    // Built with the fixture object, before SetUp() runs, so the service name has been claimed by
    // the time registered() is asserted.
    NotificationServer server;
};

TEST_F(DesktopNotifierTest, ANoticeReachesTheServiceAsDesktopsExpectIt) {
    DesktopNotifier::instance().notify(
        {QStringLiteral("Summary"), QStringLiteral("Body text"), DesktopNotice::Urgency::Critical});
    // The ASSERT guards front() below, which must not be called on an empty vector.
    ASSERT_TRUE(waitUntil([&] { return server.received.size() == 1; }));
    const NotificationServer::Received& n = server.received.front();
    EXPECT_EQ(n.appName, "Ombrix");
    EXPECT_EQ(n.replacesId, 0u);
    EXPECT_EQ(n.appIcon, "ombrix");
    EXPECT_EQ(n.summary, "Summary");
    EXPECT_EQ(n.body, "Body text");
    EXPECT_TRUE(n.actions.isEmpty());
    // The type is checked apart from the value, as value<uchar>() would convert an int too.
    // Desktops expect the urgency as a byte, with 2 for critical.
    EXPECT_EQ(n.hints.value("urgency").metaType(), QMetaType::fromType<uchar>());
    EXPECT_EQ(n.hints.value("urgency").value<uchar>(), 2);
    EXPECT_EQ(n.hints.value("desktop-entry").toString(), "ombrix");
    EXPECT_EQ(n.expireTimeout, -1);
}

TEST_F(DesktopNotifierTest, EveryOperatorEventArrivesOnceAndNamesNoSecret) {
    CommonInfoHelper& session = CommonInfoHelper::instance();
    session.mainAddress = "tb1p5cyxnuxmeuwuvkwfem96lqzszd02n6xdcjrs20cac6yqjjwudpxqp3mvzv";
    session.depositAddress = "tb1pqqqqp399et2xygdj5xreqhjjvcmzhxw4aywxecjdzew6hylgvsesf3hn0c";
    session.withdrawAddress = "tb1pn3fe7pzrggts2r9kh4mkmsgcwgxn3xrlc0xkxxh4wrs3s2mjmzjsq63rtr";
    session.mainPrivateKey = "cVv5q7OLIdl5QZogdMRbCVsfXpcY2cvJpnRhKgx8PPzv2pEQQBdg";
    session.depositPrivateKey = "cTlE2FerBiTaZzxgdoCmkcIkQCuszhTsn8tLSROAnaU9zThMSJtY";
    session.withdrawPrivateKey = "cRd1zFXKuWrDqKiykP2fNj4U4IMskMnmLXeTiIbzVHYAkQ4Gl0Du";
    session.mnemonic = "abandon ability able about above absent absorb abstract absurd "
                       "abuse access accident";

    OperatorHealth& health = OperatorHealth::instance();
    health.daemonEnded(true);
    health.slashedSeen(true);
    // The stake notices come from a change of status, so STAKE_ING has to precede STAKE_ED here; a
    // lone STAKE_ED would bring none.
    health.stakeStatusSeen(STAKE_STATUS::STAKE_ING);
    health.stakeStatusSeen(STAKE_STATUS::STAKE_ED);
    health.stakeStatusSeen(STAKE_STATUS::UNSTAKE_SUBMITTED);
    health.stakeStatusSeen(STAKE_STATUS::UNSTAKE_ED);
    health.periodCompleted(150000);
    // 1.2 followed by 0.1 is a fall below the 0.5 limit. The run status is set in between because
    // a low balance is not reported while the operator is not running.
    health.mainBalanceSeen(1.2);
    session.setRunStatus(OPERATOR_RUN_STATUE::OPERATOR_RUN);
    health.mainBalanceSeen(0.1);

    const QStringList expected{"Operator daemon ended",     "Security deposit slashed",
                               "Stake confirmed",           "Unstake complete",
                               "Operator period completed", "Main balance low"};
    // Compares with >= so that a surplus notice shows up as a difference in the list below, not as
    // a timeout.
    ASSERT_TRUE(waitUntil([&] { return server.received.size() >= size_t(expected.size()); }));
    QStringList summaries;
    for (const auto& n : server.received)
        summaries << n.summary;
    EXPECT_EQ(summaries, expected);

    const QStringList secrets{session.mainAddress,       session.depositAddress,
                              session.withdrawAddress,   session.mainPrivateKey,
                              session.depositPrivateKey, session.withdrawPrivateKey,
                              session.mnemonic};
    for (const auto& n : server.received)
        for (const QString& secret : secrets) {
            EXPECT_FALSE(n.summary.contains(secret)) << n.summary.toStdString();
            EXPECT_FALSE(n.body.contains(secret)) << n.body.toStdString();
        }
}

} // namespace
