// The application's clients driving the daemon and the devnet together: a stake that reaches
// "CommitteeSigned", then task intake that follows pause and resume.
#include "integration_fixture.h"

#include "await_task.h"
#include "common/common_info_helper.h"
#include "common/result_map.h"
#include "network/apis/bridge_api_service.h"
#include "network/apis/operator_api_service.h"

#include <QJsonArray>
#include <QRegularExpression>

using namespace integration;

namespace {

// Puts the daemon between two sides: OperatorApiService talks to it as the application does, while
// the devnet plays the bridge and makes work when advanced. The statistics helpers read the
// daemon's own counts.
class BridgeWalkTest : public IntegrationTest {
protected:
    // A registered operator whose daemon holds its keys.
    void SetUp() override {
        IntegrationTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(startDevnet());
        // The order matters: the devnet is there before the daemon that asks it for work, the keys
        // are derived before they are registered, and they are handed over last.
        ASSERT_NO_FATAL_FAILURE(startDirectDaemon());
        deriveSessionKeys();
        ASSERT_NO_FATAL_FAILURE(registerOperator());
        const QVariantMap handedOver = handOverKeys();
        ASSERT_FALSE(isFailure(handedOver)) << describe(handedOver);
    }

    // Sends a new request on every call, so a wait that calls it sees the daemon's present state.
    // Being static, it can be used in lambdas without a capture.
    static QVariantMap stats() { return awaitTask(OperatorApiService().getProcessingStats()); }
    // Adds both directions; a field that is not in the answer counts as 0.
    static qint64 pendingCount(const QVariantMap& stats) {
        const QVariantMap pending = stats.value(QStringLiteral("pending")).toMap();
        return pending.value(QStringLiteral("pegin_count")).toLongLong() +
               pending.value(QStringLiteral("pegout_count")).toLongLong();
    }
    static qint64 processedCount(const QVariantMap& stats) {
        return stats.value(QStringLiteral("total_processed"))
            .toMap()
            .value(QStringLiteral("total_count"))
            .toLongLong();
    }
    static bool accepting(const QVariantMap& stats) {
        return stats.value(QStringLiteral("accepting_tasks")).toBool();
    }
    void advanceDevnet(int rounds) {
        for (int round = 0; round < rounds; ++round)
            devnet->rpc(QStringLiteral("admin_advance"), QJsonArray{});
    }
};

} // namespace

TEST_F(BridgeWalkTest, StakeWalksToCommitteeSignedWithTheDaemonsTxid) {
    CommonInfoHelper& session = CommonInfoHelper::instance();
    EXPECT_EQ(toString(awaitTask(BridgeApiService().queryStake())),
              toString(STAKE_STATUS::STAKE_TO_BE));
    EXPECT_TRUE(session.stakeTxId.isEmpty());

    // Returns the stake's transaction id, which has to be 64 lower-case hex digits and the same
    // one the session keeps.
    const QString txid = stakeToCommitteeSigned();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(txid).hasMatch())
        << txid.toStdString();
    EXPECT_EQ(session.stakeTxId, txid);
    EXPECT_TRUE(toasts.errors().isEmpty()) << toasts.errors().join(QLatin1Char('|')).toStdString();
}

TEST_F(BridgeWalkTest, PauseAndResumeChangeWhatTheStatisticsReport) {
    stakeToCommitteeSigned();
    // The helper returns a value that is not used here, so its success is judged by whether any
    // check has failed so far.
    ASSERT_FALSE(HasFailure());

    // 0.01 and 0.001 bitcoin reach the bridge as the operator's range in satoshis.
    EXPECT_FALSE(isFailure(awaitTask(OperatorApiService().submitAmountRange(0.01, 0.001))));
    const QVariantMap info = awaitTask(BridgeApiService().queryOperatorInfo());
    // The larger amount is passed first: 0.01 x 100,000,000 is 1,000,000 satoshis and 0.001 is
    // 100,000.
    EXPECT_EQ(info.value(QStringLiteral("maxSupportAmount")).toLongLong(), 1000000);
    EXPECT_EQ(info.value(QStringLiteral("minSupportAmount")).toLongLong(), 100000);

    // Staked but not resumed: the bridge's tasks go elsewhere.
    advanceDevnet(1);
    settle(200);
    QVariantMap now = stats();
    EXPECT_FALSE(accepting(now));
    EXPECT_EQ(pendingCount(now), 0);

    ASSERT_FALSE(isFailure(awaitTask(OperatorApiService().startReceiveTask())));
    EXPECT_TRUE(accepting(stats()));
    advanceDevnet(3);
    // The daemon fetches tasks in its own rounds, so they show up some time after the devnet has
    // advanced.
    ASSERT_TRUE(waitUntil([] { return pendingCount(stats()) > 0; }))
        << daemon->output().toStdString();

    // The tasks in hand are listed with their amounts inside the range.
    QVariantList tasks =
        awaitTask(OperatorApiService().getPeginTasks()).value(QStringLiteral("tasks")).toList();
    tasks +=
        awaitTask(OperatorApiService().getPegoutTasks()).value(QStringLiteral("tasks")).toList();
    ASSERT_FALSE(tasks.isEmpty());
    for (const QVariant& task : tasks) {
        const QVariantMap t = task.toMap();
        EXPECT_GE(t.value(QStringLiteral("amount")).toLongLong(), 100000) << describe(t);
        EXPECT_LE(t.value(QStringLiteral("amount")).toLongLong(), 1000000) << describe(t);
        EXPECT_EQ(t.value(QStringLiteral("tx_hash")).toString().size(), 64) << describe(t);
        EXPECT_FALSE(t.value(QStringLiteral("updated_at")).toString().isEmpty()) << describe(t);
    }

    // Paused: nothing new is taken; what was in hand is finished.
    ASSERT_FALSE(isFailure(awaitTask(OperatorApiService().pauseReceiveTask())));
    const QVariantMap atPause = stats();
    EXPECT_FALSE(accepting(atPause));
    // Read from the same answer as the processed count, so no task can move from one to the other
    // between the two readings.
    const qint64 inHand = pendingCount(atPause);
    ASSERT_TRUE(waitUntil([] { return pendingCount(stats()) == 0; }))
        << daemon->output().toStdString();
    const qint64 pausedAt = processedCount(stats());
    // With intake stopped a task can only go from pending to processed: 2 processed and 3 in hand
    // at the pause must end as 5.
    EXPECT_EQ(pausedAt, processedCount(atPause) + inHand);
    EXPECT_GT(pausedAt, 0);
    advanceDevnet(3);
    // Three more of the daemon's rounds (each asks for the stake first) take nothing new.
    const QString round = QStringLiteral("bridge_queryOperatorStakeStatus");
    // Counted after the devnet has advanced, so the three rounds awaited below all had new work on
    // offer. Without that wait the counts could be unchanged merely because the daemon had not
    // asked yet.
    const int roundsBefore = devnetRequests(round);
    ASSERT_TRUE(waitUntil([&] { return devnetRequests(round) >= roundsBefore + 3; }))
        << daemon->output().toStdString();
    now = stats();
    EXPECT_EQ(pendingCount(now), 0);
    EXPECT_EQ(processedCount(now), pausedAt);

    const QVariantMap earnings = awaitTask(OperatorApiService().getEarnings());
    // At least 1000 for each processed task, so 5 tasks must show 5000 or more.
    EXPECT_GE(earnings.value(QStringLiteral("total_earnings")).toLongLong(), 1000 * pausedAt)
        << describe(earnings);

    // Resumed: work goes on.
    ASSERT_FALSE(isFailure(awaitTask(OperatorApiService().startReceiveTask())));
    advanceDevnet(1);
    // Compared with the count at the pause, so only a task finished after resuming can satisfy it.
    EXPECT_TRUE(waitUntil([pausedAt] { return processedCount(stats()) > pausedAt; }))
        << daemon->output().toStdString();
    EXPECT_TRUE(toasts.errors().isEmpty()) << toasts.errors().join(QLatin1Char('|')).toStdString();
}
