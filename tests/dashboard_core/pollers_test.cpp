/*
 * Drives the dashboard's periodic pollers against HTTP servers on loopback. Two clocks are at
 * work: periods pass on the virtual scheduler, which a test moves with advance(), while replies
 * travel in real time, which it spends in waitUntil(). A test therefore sets the stub's answer,
 * moves the scheduler to a tick and waits for the delivery before it counts requests. The shared
 * pollers keep their timers in the class and not in an instance, so they outlive the object that
 * started them and have to be stopped before the next test; ProcessingStatsServer is stopped
 * through the object that was started.
 */
#include "network_fixture.h"
#include "raw_http_server.h"
#include "stub_http_server.h"
#include "wait_until.h"

#include "await_task.h"
#include "common/common_info_helper.h"
#include "common/payload_error.h"
#include "common/result_map.h"
#include "network/http/http_exception.h"
#include "network/http/json_text.h"
#include "server/timers/balance_detail_server.h"
#include "server/timers/balance_server.h"
#include "server/timers/check_stake_status_server.h"
#include "server/timers/operator_info_server.h"
#include "server/timers/polled_value.h"
#include "server/timers/processing_stats_server.h"
#include "server/timers/revenue_server.h"
#include "server/timers/shared_pollers.h"
#include "server/timers/utxo_stats_server.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <algorithm>
#include <functional>
#include <optional>

namespace {

// Replies travel over real loopback sockets: wait (in real time) until they are in.
// What the process holds, from the kernel's view of it.
int openDescriptors() {
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot).size());
}
int threads() {
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::NoDotAndDotDot).size());
}

// A start that tells whether each delivery held a value (a reply that was read).
using Start = std::function<void(QObject*, std::function<void(bool)>)>;

// One row of the table in the first test. path is the request that stands for one run of the
// poller, periodMs the virtual time between two runs, and start and stop hide whether the poller
// is a shared one or an object of the test.
struct Poller {
    const char* name;
    QString path;
    int periodMs;
    Start start;
    std::function<void()> stop;
};

// A poller's start with the reader its view hands it: delivered tells whether a value came.
template <typename Server, typename T>
Start typedStart(void (Server::*start)(QObject*, std::function<void(const QVariantMap&)>),
                 T (*reader)(const QVariantMap&)) {
    // Both member pointers and delivered are captured by value, because the reply arrives after
    // this function and the inner lambda have returned. The local server is gone by then as well,
    // so a second delivery in the test proves that polling does not hang on the instance that
    // began it.
    return [start, reader](QObject* owner, std::function<void(bool)> delivered) {
        Server server; // another instance than the shared one: the timer is the class's
        (server.*start)(owner,
                        typedDelivery("test", reader, [delivered](const std::optional<T>& v) {
                            // An empty optional means that a reply came but the reader refused it.
                            // Passing that on as false lets a test tell an unreadable reply from
                            // no reply at all.
                            delivered(v.has_value());
                        }));
    };
}

// Replies each reader takes: a poller delivers a value only for a reply it could read.
const char* const balanceDetails =
    R"({"status":true,"data":{"pegin":{"operating_amount":1,"available_amount":2},)"
    R"("pegout":{"operating_amount":3,"available_amount":4},)"
    R"("splitt":{"operating_amount":5,"available_amount":6}}})";
const char* const earnings =
    R"({"status":true,"data":{"today_earnings":1,"monthly_earnings":2,"total_earnings":3}})";
const char* const utxoStats =
    R"({"status":true,"data":{"deposit":{"total_utxo_count":4,"operating_utxos":1},)"
    R"("withdraw":{"small_utxo":{"total_utxo_count":0,"operating_utxos":0},)"
    R"("medium_utxo":{"total_utxo_count":2,"operating_utxos":2},)"
    R"("large_utxo":{"total_utxo_count":1,"operating_utxos":0}}}})";
// One body serves two readers: readPending and readWeek are both run against it in the first test,
// so it has to stay readable for both when a field is changed.
const char* const processingStats =
    R"({"status":true,"data":{"pending":{"pegin_count":3,"pegout_count":1},)"
    R"("total_processed":{"total_count":9},"weekly_new":{"total_count":2},)"
    R"("daily_stats":[{"date":"2026-12-14","total_count":2}]}})";

} // namespace

// One stub server plays the bridge, the operator daemon, the explorer and the price service at
// once. They differ by path alone, so a test can count the runs of a single poller by counting the
// requests to its path.
class PollersTest : public NetworkFixture {
protected:
    void SetUp() override {
        NetworkFixture::SetUp();
        // The base SetUp has to run first. Every peer address is then pointed at the stub before a
        // test starts a poller, so that the first request already goes to loopback.
        useBridge(QUrl(server.url().toString() + "/bridge"));
        setEnv("OMBRIX_OPERATOR_PORT", QByteArray::number(server.port()));
        setEnv("OMBRIX_EXPLORER_API_URL", server.url().toString().toUtf8());
        setEnv("OMBRIX_PRICE_API_URL", server.url().toString().toUtf8());
        CommonInfoHelper& info = CommonInfoHelper::instance();
        // CommonInfoHelper is a process-wide singleton, so the session is written anew for each
        // test. The three addresses are the last part of the explorer paths answered below;
        // changing one here without the other leaves its balance request without a prepared
        // answer.
        info.operatorUuid = "42";
        info.mainAddress = "tb1pmain";
        info.depositAddress = "tb1pdeposit";
        info.withdrawAddress = "tb1pwithdraw";
        server.on("/bridge", R"({"jsonrpc":"2.0","result":{"status":"Normal"},"id":1})");
        for (const char* address : {"tb1pmain", "tb1pdeposit", "tb1pwithdraw"})
            server.on(QStringLiteral("/api/v2/address/") + address, R"({"balance":"50000"})");
        server.on("/operator/address_balance_details", balanceDetails);
        server.on("/operator/earnings", earnings);
        server.on("/operator/address_utxo_stats", utxoStats);
        server.on("/operator/processing_stats", processingStats);
    }
    void TearDown() override {
        // Class-level timers would otherwise go on into the next test and add to its pending
        // timers and requests. They are stopped while the fixture they use is still set up.
        SharedPollers::stopAll();
        NetworkFixture::TearDown();
    }

    // Compares the whole path, and each match adds 1. A balance run may ask for several addresses,
    // so its table row counts the withdraw address alone: one request there is one run.
    int requestsTo(const QString& path) const {
        int n = 0;
        for (const auto& r : server.requests)
            n += r.path == path;
        return n;
    }

    StubHttpServer server;
};

// Takes every poller through the same steps: one request at the start, none up to a millisecond
// before the period ends, one at the period, none after the stop. With a period of 300'000 the
// clock moves 299'999 and then 1, so a timer that is early or late by a single millisecond fails.
TEST_F(PollersTest, EachPollerAsksAtOnceThenOncePerPeriodUntilStopped) {
    ProcessingStatsServer stats;
    const Poller pollers[] = {
        {"operator info", "/bridge", 300'000,
         typedStart(&OperatorInfoServer::startGetOperatorInfo, &OperatorInfoServer::read),
         [] { OperatorInfoServer::instance().stopTimer(); }},
        {"balance", "/api/v2/address/tb1pwithdraw", 360'000,
         typedStart(&BalanceServer::startGetBalance, &BalanceServer::read),
         [] { BalanceServer::instance().stopTimer(); }},
        {"balance detail", "/operator/address_balance_details", 360'000,
         typedStart(&BalanceDetailServer::startGetBalanceDetail, &BalanceDetailServer::read),
         [] { BalanceDetailServer::instance().stopTimer(); }},
        {"revenue", "/operator/earnings", 360'000,
         typedStart(&RevenueServer::startGetRevenue, &RevenueServer::read),
         [] { RevenueServer::instance().stopTimer(); }},
        {"utxo stats", "/operator/address_utxo_stats", 360'000,
         typedStart(&UtxoStatsServer::startGetUtxoStats, &UtxoStatsServer::read),
         [] { UtxoStatsServer::instance().stopTimer(); }},
        {"processing stats: pending counts", "/operator/processing_stats", 360'000,
         [&stats](QObject* owner, std::function<void(bool)> delivered) {
             // This poller's timer belongs to its object, so start and stop have to reach the same
             // stats. A temporary as in typedStart would not do here. Both processing rows can
             // share the object because the first row stops it before the second starts.
             stats.startGetProcessingStats(
                 owner, typedDelivery("test", &ProcessingStatsServer::readPending,
                                      [delivered](const auto& v) { delivered(bool(v)); }));
         },
         [&stats] { stats.stopTimer(); }},
        {"processing stats: the week", "/operator/processing_stats", 360'000,
         [&stats](QObject* owner, std::function<void(bool)> delivered) {
             stats.startGetProcessingStats(
                 owner, typedDelivery("test", &ProcessingStatsServer::readWeek,
                                      [delivered](const auto& v) { delivered(bool(v)); }));
         },
         [&stats] { stats.stopTimer(); }},
    };
    for (const Poller& p : pollers) {
        SCOPED_TRACE(p.name);
        // Both processing rows use the same path, so the requests of the row before must go or the
        // counts below would start above zero.
        server.requests.clear();
        QList<bool> replies; // whether each held a value
        // Declared after replies and so destroyed before it. The owner's end cuts off its
        // deliveries, and none can write into a list that is gone.
        QObject owner;
        p.start(&owner, [&replies](bool read) { replies << read; });
        ASSERT_TRUE(waitUntil([&] { return replies.size() == 1; }));
        EXPECT_TRUE(replies[0]) << "the reply was not read";
        EXPECT_EQ(requestsTo(p.path), 1);

        scheduler.advance(p.periodMs - 1);
        QCoreApplication::processEvents();
        EXPECT_EQ(requestsTo(p.path), 1) << "nothing before a full period";
        scheduler.advance(1);
        ASSERT_TRUE(waitUntil([&] { return replies.size() == 2; }));
        EXPECT_EQ(requestsTo(p.path), 2);

        // Ten more periods after the stop, 3'000'000 ms for the operator record, must leave the
        // count at 2.
        p.stop();
        scheduler.advance(10 * p.periodMs);
        QCoreApplication::processEvents();
        EXPECT_EQ(requestsTo(p.path), 2);
    }
}

// The poller ends by itself. The first reply says UnstakeSubmitted and polling goes on; the tick
// at 360'000 ms brings Unstaked, which is still delivered before the timer ends.
TEST_F(PollersTest, StakePollerReportsStatusAndEndsAtUnstaked) {
    server.on("/bridge", R"({"jsonrpc":"2.0","result":[{"stake_tx_id":"tx","stake_status":)"
                         R"("UnstakeSubmitted"}],"id":1})");
    QList<STAKE_STATUS> statuses;
    QObject owner;
    // The temporary dies at the end of this statement, yet the second status has to arrive: the
    // timer is not the instance's.
    CheckStakeStatusServer().startCheckStatus(&owner, [&](STAKE_STATUS s) { statuses << s; });
    ASSERT_TRUE(waitUntil([&] { return statuses.size() == 1; }));
    // Replaces the stub's answer for the path. It must wait until the first status is in, or the
    // first run could already read Unstaked and the list would lose its first entry.
    server.on("/bridge", R"({"jsonrpc":"2.0","result":[{"stake_tx_id":"tx","stake_status":)"
                         R"("Unstaked"}],"id":1})");
    scheduler.advance(360'000);
    ASSERT_TRUE(waitUntil([&] { return statuses.size() == 2; }));
    // Five more periods would bring five more requests if the timer were still running. The total
    // of 2 below covers all paths, so it also shows that nothing else was asked.
    scheduler.advance(5 * 360'000);
    QCoreApplication::processEvents();
    EXPECT_EQ(statuses,
              (QList<STAKE_STATUS>{STAKE_STATUS::UNSTAKE_SUBMITTED, STAKE_STATUS::UNSTAKE_ED}));
    EXPECT_EQ(server.requests.size(), 2);
}

// Logout has to stop pollers that were started on temporaries it has no hold of, and leave alone
// the one that belongs to an object. Six shared pollers and one own give 7 pending timers before
// logout and 1 after it.
TEST_F(PollersTest, LogoutStopsEverySharedPollerWhicheverInstanceStartedIt) {
    QObject owner;
    int replies = 0;
    const auto ignore = [&replies](const auto&) { ++replies; };
    CheckStakeStatusServer().startCheckStatus(&owner, [&replies](STAKE_STATUS) { ++replies; });
    OperatorInfoServer().startGetOperatorInfo(&owner, ignore);
    BalanceServer().startGetBalance(&owner, ignore);
    BalanceDetailServer().startGetBalanceDetail(&owner, ignore);
    RevenueServer().startGetRevenue(&owner, ignore);
    UtxoStatsServer().startGetUtxoStats(&owner, ignore);
    ProcessingStatsServer ownStats; // belongs to its screen: logout leaves it
    ownStats.startGetProcessingStats(&owner, ignore);
    EXPECT_EQ(scheduler.pending(), 7);
    // Every first run has delivered before logout begins, so the test does not depend on what
    // happens to a request that is under way at that moment.
    ASSERT_TRUE(waitUntil([&] { return replies == 7; }));

    awaitTask(CommonInfoHelper::instance().logout());
    EXPECT_EQ(scheduler.pending(), 1);
    EXPECT_TRUE(ownStats.isActive());
}

// A price that cannot be used surfaces as an exception from the awaited task, never as a number.
// The good case is 1.5 coins at 64000.5, which is 96000.75; a missing USD field and a USD given as
// text both throw.
TEST_F(PollersTest, PriceValueFailsByThrowing) {
    server.on("/api/v1/prices", R"({"USD":64000.5,"EUR":59000})");
    EXPECT_DOUBLE_EQ(awaitTask(BalanceServer::getPricesNum(1.5)), 96000.75);

    server.on("/api/v1/prices", R"({"EUR":59000})");
    EXPECT_ANY_THROW(awaitTask(BalanceServer::getPricesNum(1.5)));
    server.on("/api/v1/prices", R"({"USD":"64000"})");
    EXPECT_ANY_THROW(awaitTask(BalanceServer::getPricesNum(1.5)));
    // A price of one coin lies above 0 and at most 10 million dollars: 1e308 is finite, but
    // 1.5 coins at that price were a 309-digit dollar amount.
    for (const char* price :
         {R"({"USD":-1})", R"({"USD":0})", R"({"USD":1e308})", R"({"USD":10000000.01})"}) {
        server.on("/api/v1/prices", price);
        EXPECT_THROW(awaitTask(BalanceServer::getPricesNum(1.5)), PayloadError) << price;
    }
    // The upper bound itself is allowed: 10000000 passes and gives 15000000 for 1.5 coins, while
    // 10000000.01 above is refused.
    server.on("/api/v1/prices", R"({"USD":10000000})");
    EXPECT_DOUBLE_EQ(awaitTask(BalanceServer::getPricesNum(1.5)), 15000000);
    // A failed request keeps its own type: status 503 gives HttpException, whereas a body that was
    // received but holds an impossible price gives PayloadError.
    server.on("/api/v1/prices", "down", 503);
    EXPECT_THROW(awaitTask(BalanceServer::getPricesNum(1.5)), HttpException);
}

// A daemon and an explorer that accept every connection and never answer: however many
// periods pass, each poller has one request at most in flight, every request ends by its
// deadline, and the process holds no more threads or descriptors than when it began.
TEST_F(PollersTest, AThousandPeriodsAgainstAPeerThatNeverAnswersHoldNothingMore) {
    // Replaces the stub as daemon and explorer for this test. The addresses have to be set before
    // the pollers start, and so do the 40 ms deadlines, which run in real time and not on the
    // scheduler.
    RawHttpServer quiet;
    quiet.stayQuiet();
    setEnv("OMBRIX_OPERATOR_PORT", QByteArray::number(quiet.port()));
    setEnv("OMBRIX_EXPLORER_API_URL", quiet.url(QString()).toString().toUtf8());
    setEnv("OMBRIX_OPERATOR_DEADLINE_MS", "40");
    setEnv("OMBRIX_EXPLORER_DEADLINE_MS", "40");
    // Taken once the quiet server is listening, so that its own socket is not mistaken for growth.
    const int descriptorsBefore = openDescriptors();
    const int threadsBefore = threads();

    QObject owner;
    int replies = 0;
    // The peer never answers, so each call counted here reports a run that ended without a reply.
    const auto count = [&replies](const auto&) { ++replies; };
    BalanceServer::instance().startGetBalance(&owner, count);
    BalanceDetailServer::instance().startGetBalanceDetail(&owner, count);
    RevenueServer::instance().startGetRevenue(&owner, count);
    UtxoStatsServer::instance().startGetUtxoStats(&owner, count);
    ProcessingStatsServer stats;
    stats.startGetProcessingStats(&owner, count);
    int mostDescriptors = 0;
    for (int period = 1; period <= 1000; ++period) {
        scheduler.advance(360'000);
        // Now and then real time passes too, and the requests under way reach their deadlines.
        if (period % 10 == 0) {
            // The scheduler's clock does not move the deadlines, so real time has to pass. 1000
            // periods hold 100 such slices of 20 ms, about 2 seconds in all, and a 40 ms deadline
            // spans roughly two slices. Most ticks in between find the previous run unfinished.
            QElapsedTimer clock;
            clock.start();
            while (clock.elapsed() < 20)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            // Sampled while the pollers are still going, since a peak would no longer show after
            // the stop below.
            mostDescriptors = std::max(mostDescriptors, openDescriptors());
        }
    }
    // stopAll() does not reach stats, which is an object of this test, so it is stopped by itself.
    SharedPollers::stopAll();
    stats.stopTimer();
    // Stopping a timer does not close a connection that is already open. The last comparisons have
    // to wait until the server side has dropped its sockets.
    ASSERT_TRUE(waitUntil([&] { return quiet.findChildren<QTcpSocket*>().isEmpty(); }));

    EXPECT_GT(replies, 20) << "requests ended by their deadlines and were made again";
    // Five pollers with 1000 ticks each make 5000 ticks. Fewer than 1000 requests shows that ticks
    // were skipped, and the check above shows that polling did not simply stall.
    EXPECT_LT(quiet.requests.size(), 1000) << "ticks found their run still under way";
    // Each poller holds one connection at most (client and server side both in this process).
    EXPECT_LE(mostDescriptors, descriptorsBefore + 2 * 5 + 4);
    EXPECT_LE(openDescriptors(), descriptorsBefore + 3);
    EXPECT_LE(threads(), threadsBefore + 2);
}
