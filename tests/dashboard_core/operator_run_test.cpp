// Where a press of the run button leads, decided without a screen: the stake status, and for a
// staked operator the main balance, against a bridge and an explorer on loopback.
#include "network_fixture.h"
#include "stub_http_server.h"

#include "await_task.h"
#include "common/common_info_helper.h"
#include "common/event_bus.h"
#include "server/operator_run.h"

#include <QStringList>

namespace {

// A bridge reply with a single stake, in which only the status varies.
QByteArray stakeReply(const char* status) {
    return QByteArray(R"({"jsonrpc":"2.0","id":1,"result":[{"stake_tx_id":"tx","stake_status":")") +
           status + R"("}]})";
}

// One loopback server plays the bridge, the explorer and the operator's daemon, told apart by
// path. It is a member, so its address and port exist before SetUp hands them to the settings. The
// deposit and withdraw addresses answer with a zero balance, which leaves the main balance as the
// only one that varies.
class OperatorRunTest : public NetworkFixture {
protected:
    void SetUp() override {
        NetworkFixture::SetUp();
        useBridge(QUrl(server.url().toString() + "/bridge"));
        setEnv("OMBRIX_EXPLORER_API_URL", server.url().toString().toUtf8());
        setEnv("OMBRIX_OPERATOR_PORT", QByteArray::number(server.port()));
        CommonInfoHelper& info = CommonInfoHelper::instance();
        info.mainAddress = "tb1pmain";
        info.depositAddress = "tb1pdeposit";
        info.withdrawAddress = "tb1pwithdraw";
        for (const char* address : {"tb1pdeposit", "tb1pwithdraw"})
            server.on(QStringLiteral("/api/v2/address/") + address, R"({"balance":"0"})");
    }

    StubHttpServer server;
};

} // namespace

TEST_F(OperatorRunTest, TheStakeStatusAndTheMainBalanceChooseTheNextStep) {
    using Step = OperatorRun::StartStep;
    const QString unavailable = QStringLiteral("error:Error or Current status not available");
    struct Case {
        const char* status;
        const char* mainBalance; // satoshis, as the explorer writes them
        Step step;
        QStringList toasts;
        bool withdrawIcon;
    };
    // Only a signed stake looks at the balance: 50000000 satoshis, half a coin, is enough to go on
    // to the range, while 49000000 leads to a deposit. The other statuses decide the step alone
    // and show no loading toast.
    const Case cases[] = {
        {"CommitteeSigned", "50000000", Step::Range, {"loading:", "dismiss:"}, false},
        {"CommitteeSigned", "49000000", Step::Deposit, {"loading:", "dismiss:"}, false},
        {"StakeSubmitted", "0", Step::StakeProcessing, {}, false},
        {"StakeConfirmed", "0", Step::StakeProcessing, {}, false},
        {"Unstaked", "0", Step::Stake, {}, true},
        {"PegoutToBeFinished", "0", Step::Stop, {unavailable}, false},
    };
    QList<bool> withdrawIcons;
    QObject listener;
    eventBus.on<ShowWithdrawIconEvent>(
        &listener, [&](const ShowWithdrawIconEvent& e) { withdrawIcons << e.visible; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        server.on("/bridge", stakeReply(c.status));
        server.on("/api/v2/address/tb1pmain",
                  QByteArray(R"({"balance":")") + c.mainBalance + R"("})");
        // Both records are shared by all cases, so they are emptied before each start; leftovers
        // would count against the next case.
        toasts.events.clear();
        withdrawIcons.clear();
        EXPECT_EQ(awaitTask(OperatorRun::startStep([] { return true; })), c.step);
        settle();
        EXPECT_EQ(toasts.events, c.toasts);
        // Compares the whole list, so each start must send exactly one icon event, also when the
        // icon is to be hidden.
        EXPECT_EQ(withdrawIcons, QList<bool>{c.withdrawIcon});
    }
}

// The card went away while the bridge answered: nothing more is asked or shown.
TEST_F(OperatorRunTest, AStartNoLongerWantedStopsOnceTheStakeIsKnown) {
    server.on("/bridge", stakeReply("CommitteeSigned"));
    // The callback tells whether the start is still wanted; here it says no from the beginning.
    EXPECT_EQ(awaitTask(OperatorRun::startStep([] { return false; })),
              OperatorRun::StartStep::Stop);
    settle();
    EXPECT_TRUE(toasts.events.isEmpty());
    // A single request means the main balance was never asked for. The assertion also guards
    // first(), which needs a list that is not empty.
    ASSERT_EQ(server.requests.size(), 1);
    EXPECT_EQ(server.requests.first().path, QStringLiteral("/bridge"));
}

// The refused start has to come first: the run status lives in a shared instance, and after an
// accepted start it could no longer show that a refusal leaves it alone.
TEST_F(OperatorRunTest, OnlyAnAcceptedStartSetsTheOperatorRunning) {
    server.on("/operator/resume", R"({"status":false,"message":"busy","code":5})");
    EXPECT_FALSE(awaitTask(OperatorRun::startReceiving()));
    EXPECT_EQ(CommonInfoHelper::instance().runStatus, OPERATOR_RUN_STATUE::OPERATOR_NON);

    server.on("/operator/resume", R"({"status":true})");
    EXPECT_TRUE(awaitTask(OperatorRun::startReceiving()));
    EXPECT_EQ(CommonInfoHelper::instance().runStatus, OPERATOR_RUN_STATUE::OPERATOR_RUN);

    // A resume keeps the daemon's total as the start of the period, whatever the start said.
    server.on("/operator/resume", R"({"status":false,"message":"busy","code":5})");
    server.on("/operator/earnings",
              R"({"status":true,"data":{"today_earnings":0,"monthly_earnings":0,)"
              R"("total_earnings":150000}})");
    awaitTask(OperatorRun::resumeReceiving());
    // The 150000 is total_earnings from the reply above, taken although the resume was refused as
    // busy.
    EXPECT_EQ(CommonInfoHelper::instance().periodStartEarnings, 150000);
}
