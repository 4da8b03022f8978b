// The dashboard after OpenHome, against the devnet and the installed daemon: the balance the
// devnet funded, and the support range the devnet holds for this operator.
#include "integration_fixture.h"

#include "await_task.h"
#include "common/common_info_helper.h"
#include "routing/route.h"
#include "server/binary_server.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>

using namespace integration;

namespace {

// Changes the record on the devnet only. The session learns of it when the operator poller next
// asks, so a test has to move the scheduler before it looks.
void setRange(Devnet& devnet, const QString& address, qint64 min, qint64 max) {
    devnet.rpc(QStringLiteral("bridge_operatorSetAmountRange"),
               QJsonArray{QJsonObject{{QStringLiteral("operator_addr"), address},
                                      {QStringLiteral("minSupportAmount"), min},
                                      {QStringLiteral("maxSupportAmount"), max}}});
}

} // namespace

TEST_F(IntegrationTest, DashboardShowsTheFundedBalanceAndTheDevnetsRange) {
    // A fatal assertion inside a helper leaves only that helper. The wrapper makes it end the test
    // as well, so the walk does not go on without a devnet.
    ASSERT_NO_FATAL_FAILURE(startDevnet());
    ASSERT_EQ(awaitTask(BinaryServer::instance().runScript()).value(QStringLiteral("status")),
              QVariant(true));
    deriveSessionKeys();
    ASSERT_NO_FATAL_FAILURE(registerOperator());
    CommonInfoHelper& session = CommonInfoHelper::instance();
    // The shown total adds the addresses up: 123456789 and 1000 make 123457789 units, or
    // 1.23457789 coins, written as 1.234578. The main address alone would read 1.234568, so the
    // small second amount proves that the withdraw address is counted.
    devnet->rpc(QStringLiteral("admin_fund"),
                QJsonArray{QJsonObject{{QStringLiteral("address"), session.mainAddress},
                                       {QStringLiteral("amount"), 123456789}}});
    devnet->rpc(QStringLiteral("admin_fund"),
                QJsonArray{QJsonObject{{QStringLiteral("address"), session.withdrawAddress},
                                       {QStringLiteral("amount"), 1000}}});
    // Set before the dashboard opens, so that the first operator record already carries this
    // range.
    setRange(*devnet, session.mainAddress, 250000, 5000000);

    ASSERT_TRUE(openHomeThroughRunScript());
    ASSERT_FALSE(navigator.entries.empty());
    EXPECT_EQ(navigator.entries.back().route, QStringLiteral("Home"));

    // What the route table builds for "Home".
    std::unique_ptr<QWidget> home(AppRouters::generateRoute(navigator.entries.back().route,
                                                            navigator.entries.back().argument));
    ASSERT_NE(home, nullptr);
    home->resize(1444, 812);
    home->show();

    auto* balance = home->findChild<QLabel*>(QStringLiteral("totalBalance"));
    ASSERT_NE(balance, nullptr);
    EXPECT_TRUE(waitUntil([&] { return balance->text() == QStringLiteral("1.234578 BTC"); }))
        << balance->text().toStdString();
    // The price is not fixed by this test, so only a change from the starting text is expected.
    auto* usd = home->findChild<QLabel*>(QStringLiteral("balanceUsd"));
    EXPECT_TRUE(waitUntil([&] { return usd->text() != QStringLiteral("$ 0.00"); }));
    // Both limits belong to one record. Once the minimum has arrived, the maximum can be checked
    // without another wait.
    EXPECT_TRUE(waitUntil([&] { return session.minSupportAmount == 250000; }));
    EXPECT_EQ(session.maxSupportAmount, 5000000);
    // The label starts as "0 BTC"; "0.0 BTC" is the form written from a reply. Waiting for it
    // therefore proves an answer even though the earnings are zero.
    EXPECT_TRUE(waitUntil([&] {
        return home->findChild<QLabel*>(QStringLiteral("totalEarnings"))->text() ==
               QStringLiteral("0.0 BTC");
    })) << "the daemon's earnings, in coin units";

    // The next period of the operator record brings the devnet's new range.
    setRange(*devnet, session.mainAddress, 300000, 6000000);
    // Reaches the operator period of 300 seconds but not yet the balance period of 360.
    scheduler.advance(300 * 1000);
    EXPECT_TRUE(waitUntil([&] { return session.minSupportAmount == 300000; }));
    EXPECT_EQ(session.maxSupportAmount, 6000000);
    // And the next balance period the devnet's new funds.
    devnet->rpc(QStringLiteral("admin_fund"),
                QJsonArray{QJsonObject{{QStringLiteral("address"), session.depositAddress},
                                       {QStringLiteral("amount"), 100000000}}});
    // 300 and 60 seconds make the balance period of 360. The total grows by 100000000 to 223457789
    // units, shown as 2.234578.
    scheduler.advance(60 * 1000);
    EXPECT_TRUE(waitUntil([&] { return balance->text() == QStringLiteral("2.234578 BTC"); }))
        << balance->text().toStdString();
    home.reset();
}
