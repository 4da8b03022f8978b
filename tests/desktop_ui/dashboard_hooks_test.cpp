// What the dashboard and its dialogs learn reaches the health model and its notifications.
#include "running_fixture.h"

#include "common/common_info_helper.h"
#include "common/event_bus.h"
#include "common/operator_health.h"
#include "ui/screens/alert/run/show_done_alert.h"
#include "ui/screens/alert/run/show_resume_alert.h"
#include "ui/screens/alert/run/show_set_range_alert.h"
#include "ui/screens/alert/stake/show_stake_alert.h"
#include "ui/ui_utils/text_field.h"

namespace {

using State = OperatorHealth::State;

// Adds two steps to the running fixture: setting the operator record that the bridge reports, and
// letting a polling period pass. Tests then compare the health state and the recorded notification
// titles. A further period with unchanged replies is how they show that a notice is not repeated.
class DashboardHooksTest : public RunningFixture {
protected:
    static State state() { return OperatorHealth::instance().state(); }
    // The status is spliced into the JSON unescaped, so it must not contain quotes. With the
    // dashboard already open, a new status needs nextPeriod() before it is checked.
    void operatorStatus(const QByteArray& status) {
        bridgeResult(QStringLiteral("bridge_queryOperatorInfo"),
                     R"({"minSupportAmount":250000,"maxSupportAmount":5000000,"status":")" +
                         status + "\"}");
    }
    // One period of the dashboard's pollers (the longest), with the replies it asks for in.
    void nextPeriod() {
        // Counted before the clock moves, so earlier requests cannot satisfy the wait. The step is
        // six minutes, in which pollers with a shorter period fall due too.
        const qsizetype before = peers.requests.size();
        scheduler.advance(360 * 1000);
        ASSERT_TRUE(waitUntil([&] { return peers.requests.size() > before; }));
        drain();
    }
};

TEST_F(DashboardHooksTest, ASlashedOperatorRecordIsToldOnceAndShowsInTheTrayState) {
    operatorStatus("Slashed");
    openDashboard();
    EXPECT_EQ(state(), State::Slashed);
    // The record still says Slashed, so this second look must not add a notice.
    nextPeriod();
    EXPECT_EQ(notifications.summaries(), QStringList{"Security deposit slashed"});

    operatorStatus("Active");
    nextPeriod();
    EXPECT_EQ(state(), State::NotRunning);
}

TEST_F(DashboardHooksTest, TheStatusCardsRunStateReachesTheTrayState) {
    openDashboard();
    EXPECT_EQ(state(), State::NotRunning);

    tap(QStringLiteral("runButton"));
    ASSERT_TRUE(waitUntil([&] { return topRoute() == ShowSetRangeAlert::route; }));
    top()->findChild<CustomTextField*>(QStringLiteral("minField"))->setPlainText("0.002");
    top()->findChild<CustomTextField*>(QStringLiteral("maxField"))->setPlainText("0.05");
    tap(QStringLiteral("confirmButton"));
    ASSERT_TRUE(waitUntil([&] { return state() == State::Running; }));

    // While the operator runs, the same button pauses it: the state is Paused before anything in
    // the resume dialog is tapped.
    tap(QStringLiteral("runButton"));
    ASSERT_TRUE(waitUntil([&] { return topRoute() == ShowResumeAlert::route; }));
    drain();
    EXPECT_EQ(state(), State::Paused);
    tap(QStringLiteral("resumeButton"));
    ASSERT_TRUE(waitUntil([&] { return state() == State::Running; }));

    // Here the event alone changes the run state, with no button or dialog involved.
    eventBus.fire(UpdateStateEvent{OPERATOR_RUN_STATUE::OPERATOR_NON});
    settle();
    EXPECT_EQ(state(), State::NotRunning);
}

TEST_F(DashboardHooksTest, AStakeConfirmedInTheProcessingDialogIsToldOnce) {
    // Set before the dashboard opens, so a submitted stake is what it finds. The empty notice list
    // below shows that submission alone is not reported.
    answerStake(QStringLiteral("StakeSubmitted"));
    openDashboard();
    ShowStakeAlert::showStakeProcessingAlert([] {}, stakeHash);
    drain();
    EXPECT_TRUE(notifications.notices.empty());
    answerStake(QStringLiteral("CommitteeSigned"));
    nextPeriod();
    nextPeriod();
    EXPECT_EQ(notifications.summaries(), QStringList{"Stake confirmed"});
}

TEST_F(DashboardHooksTest, AQuitFollowedToItsEndIsToldOnce) {
    // A quit under way at arrival: the quit progress dialog follows it.
    answerStake(QStringLiteral("UnstakeSubmitted"));
    openDashboard();
    answerStake(QStringLiteral("Unstaked"));
    nextPeriod();
    nextPeriod();
    EXPECT_EQ(notifications.summaries(), QStringList{"Unstake complete"});
}

TEST_F(DashboardHooksTest, ACompletedPeriodIsToldWithWhatItEarned) {
    openDashboard();
    CommonInfoHelper::instance().periodStartEarnings = 150000;
    // The first reply gives 400000 - 150000 = 250000, told as 0.0025 at 10^8 units to the coin.
    // The second is a refusal: the end of the period is still reported, but without an amount.
    for (const QByteArray reply : {R"({"status":true,"data":{"total_earnings":400000}})",
                                   R"({"status":false,"message":"busy","code":1})"}) {
        daemonBody(QStringLiteral("earnings"), reply);
        // Taken before the dialog opens, so the wait below ends on a request made after that.
        const int asked = daemonCalls(QStringLiteral("earnings"));
        ShowDoneAlert::showDoneAlert();
        ASSERT_TRUE(waitUntil([&] { return daemonCalls(QStringLiteral("earnings")) > asked; }));
        drain();
        tap(QStringLiteral("doneButton"));
    }
    // An ASSERT, because the indexed reads below need both notices to exist.
    ASSERT_EQ(notifications.summaries(),
              (QStringList{"Operator period completed", "Operator period completed"}));
    EXPECT_TRUE(notifications.notices[0].body.contains("You earned 0.0025 rEZE"));
    EXPECT_FALSE(notifications.notices[1].body.contains("You earned"));
}

TEST_F(DashboardHooksTest, TheMainBalanceFallingWhileRunningIsToldOnce) {
    CommonInfoHelper::instance().setRunStatus(OPERATOR_RUN_STATUE::OPERATOR_RUN);
    openDashboard(); // the balance card's poller sees 1.5
    // At 10^8 units to the coin this is 0.3, down from 1.5. The second period finds 0.3 again and
    // must not report it again.
    explorerBalance(CommonInfoHelper::instance().mainAddress, 30000000);
    nextPeriod();
    nextPeriod();
    EXPECT_EQ(notifications.summaries(), QStringList{"Main balance low"});
}

} // namespace
