#include "dashboard_fixture.h"

#include "common/operator_health.h"

namespace {

const QString operatorInfo = QStringLiteral("bridge_queryOperatorInfo");

// What the dashboard and its dialogs learn reaches the health model and its notifications.
class DashboardHooksTest : public DashboardFixture {
protected:
    void operatorStatus(const QByteArray& status) {
        bridgeResult(operatorInfo,
                     R"({"minSupportAmount":250000,"maxSupportAmount":5000000,"status":")" +
                         status + "\"}");
    }
    // Lets one operator-information period pass and its reply arrive.
    void nextOperatorInfo() {
        const int before = bridgeCalls(operatorInfo);
        scheduler.advance(300 * 1000);
        ASSERT_TRUE(waitUntil([&] { return bridgeCalls(operatorInfo) == before + 1; }));
        drain();
    }
};

TEST_F(DashboardHooksTest, ASlashedOperatorRecordIsToldOnceAndShowsInTheTrayState) {
    operatorStatus("Slashed");
    openHome();
    ASSERT_TRUE(waitUntil([] {
        return OperatorHealth::instance().state() == OperatorHealth::State::Slashed;
    }));
    nextOperatorInfo();
    EXPECT_EQ(notifications.summaries(), QStringList{"Security deposit slashed"});

    operatorStatus("Active");
    nextOperatorInfo();
    EXPECT_NE(OperatorHealth::instance().state(), OperatorHealth::State::Slashed);
}

} // namespace
