// The daemon against a bridge that answers with figures no bridge can mean, and against two of
// the owner's money actions at once: the real binary, with the bridge in this process.
#include "daemon_harness.h"
#include "raw_http_server.h"
#include "wait_until.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThread>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace daemontest;

namespace {

// Reaches the daemon through its environment. The route handler in the first test does not look at
// it, so a wrong token would go unnoticed there.
const QByteArray kBridgeToken = "hostile-bridge-test-token";

// Starts from a copy of this process's environment and adds the token, so that the daemon keeps
// the other variables it would inherit.
QProcessEnvironment bridgeEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("OMBRIX_BRIDGE_TOKEN"), QString::fromLatin1(kBridgeToken));
    return env;
}

// The id is fixed at 1 and not copied from the request being answered.
QJsonObject rpcResult(const QJsonValue& result) {
    return {{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
            {QStringLiteral("result"), result},
            {QStringLiteral("id"), 1}};
}

// A body that is not a JSON object gives an empty string, which equals none of the method names
// compared here, so such a request is simply not counted.
QString methodOf(const QByteArray& body) {
    return QJsonDocument::fromJson(body).object().value(QStringLiteral("method")).toString();
}

// The amount is a double, as JSON numbers are, which lets a test pass 9e18 as easily as 100000.
// The hash is the same for each task, so tasks differ by their id.
QJsonObject task(const QString& id, double amount) {
    return {{QStringLiteral("task_id"), id},
            {QStringLiteral("kind"), QStringLiteral("pegin")},
            {QStringLiteral("amount"), amount},
            {QStringLiteral("tx_hash"), QString(64, QLatin1Char('a'))}};
}

} // namespace

// Three fees of 9e18 took the earnings to -9223372036854775808. An amount or fee outside 0 to 21
// million coins is a malformed reply: that task is not recorded, the rest are, and no figure of
// the operator goes below zero.
TEST(DaemonHostileBridge, AmountsBeyondEveryCoinAreRefusedAndEarningsStayTrue) {
    const QString hash(64, QLatin1Char('a'));
    QHttpServer bridge;
    // The handler below runs in this thread's event loop, so it shares these two variables with
    // the test without a lock, and the bridge answers only while that loop runs.
    int fetches = 0;
    QStringList completed;
    bridge.route(QStringLiteral("/bridge"), [&](const QHttpServerRequest& request) {
        const QJsonObject call = QJsonDocument::fromJson(request.body()).object();
        const QString method = call.value(QStringLiteral("method")).toString();
        if (method == QLatin1String("bridge_queryOperatorStakeStatus"))
            return QHttpServerResponse(rpcResult(QJsonArray{
                QJsonObject{{QStringLiteral("stake_status"), QStringLiteral("CommitteeSigned")},
                            {QStringLiteral("amount"), 100000000}}}));
        if (method == QLatin1String("bridge_operatorFetchTasks")) {
            // The tasks are handed out once: the first call sees 0 and goes on to the list, later
            // calls get an empty one. Otherwise the pending count might not settle at zero.
            if (fetches++ > 0) return QHttpServerResponse(rpcResult(QJsonArray()));
            // The first three are real; the last one's amount is more than every coin.
            return QHttpServerResponse(rpcResult(
                QJsonArray{task(QStringLiteral("t1"), 100000), task(QStringLiteral("t2"), 100000),
                           task(QStringLiteral("t3"), 100000), task(QStringLiteral("t4"), 9e18)}));
        }
        if (method == QLatin1String("bridge_operatorCompleteTask")) {
            const QString id = call.value(QStringLiteral("params"))
                                   .toArray()
                                   .first()
                                   .toObject()
                                   .value(QStringLiteral("task_id"))
                                   .toString();
            // Noted before the answer is chosen, so the list holds the id of each completion asked
            // for, whatever fee comes back. A repeated request adds its id again.
            completed << id;
            // t1 and t2 get the absurd fee, t3 a real one. 9e18 still fits a signed 64-bit
            // integer, whose largest value is about 9.22e18, so only a check against the coin
            // limit (2.1e15 satoshis) catches it. Two such fees added together would already
            // overflow.
            const double fee = id == QLatin1String("t3") ? 1500 : 9e18;
            return QHttpServerResponse(rpcResult(
                QJsonObject{{QStringLiteral("amount"), 100000}, {QStringLiteral("fee"), fee}}));
        }
        // Methods not named above get a plain true, so an unexpected call does not fail at the
        // bridge.
        return QHttpServerResponse(rpcResult(true));
    });
    // Port 0 lets the system pick a free one. The bridge has to listen before the daemon starts,
    // because the port goes into its command line.
    const quint16 bridgePort = bridge.listen(QHostAddress::LocalHost, 0);
    ASSERT_NE(bridgePort, 0);

    DaemonProcess daemon({QStringLiteral("--bridge-url"),
                          QStringLiteral("http://127.0.0.1:%1/bridge").arg(bridgePort),
                          QStringLiteral("--pace"), QStringLiteral("0.05"),
                          QStringLiteral("--steps"), QStringLiteral("1")},
                         bridgeEnvironment());
    ASSERT_TRUE(daemon.started()) << daemon.output().constData();
    handOver(daemon, KeySetup());
    EXPECT_TRUE(
        daemon.post(QStringLiteral("resume"), {}).json.value(QStringLiteral("status")).toBool());

    // A reply without data becomes an empty object, so the fields read from it fall back to the -1
    // their callers pass.
    const auto stats = [&](const char* endpoint) {
        return daemon.post(QLatin1String(endpoint), {{QStringLiteral("operator_id"), 1}})
            .json.value(QStringLiteral("data"))
            .toObject();
    };
    // The -1 for a missing field keeps a failed reply from looking like an empty queue and ending
    // the wait below.
    const auto pendingCount = [&] {
        return stats("processing_stats")
            .value(QStringLiteral("pending"))
            .toObject()
            .value(QStringLiteral("pegin_count"))
            .toInteger(-1);
    };
    // Worked off: the real task recorded, the two with absurd fees given up on.
    ASSERT_TRUE(waitUntil([&] { return completed.contains(QStringLiteral("t3")); }));
    // Checked only after t3 was completed: before the tasks are fetched the count could be zero as
    // well, and the figures below would be read too early.
    ASSERT_TRUE(waitUntil([&] { return pendingCount() == 0; }))
        << daemon.output().right(4000).constData();

    // Only t3 counts, so today, month and total are each 1500. A fee of 9e18 that slipped in would
    // show in all three.
    const QJsonObject earnings = stats("earnings");
    EXPECT_EQ(earnings.value(QStringLiteral("today_earnings")).toInteger(-1), 1500);
    EXPECT_EQ(earnings.value(QStringLiteral("monthly_earnings")).toInteger(-1), 1500);
    EXPECT_EQ(earnings.value(QStringLiteral("total_earnings")).toInteger(-1), 1500)
        << QJsonDocument(earnings).toJson().constData();
    EXPECT_EQ(stats("processing_stats")
                  .value(QStringLiteral("total_processed"))
                  .toObject()
                  .value(QStringLiteral("total_count"))
                  .toInteger(-1),
              1);
    // The queue is empty by now, so a completion of t4 would already be in the list.
    EXPECT_FALSE(completed.contains(QStringLiteral("t4"))) << "a task of 9e18 satoshis was taken";
    EXPECT_TRUE(daemon.output().contains("malformed")) << daemon.output().right(4000).constData();
}

// The application's deadline frees "Stake" while the daemon may still be staking: the daemon
// itself refuses a second stake, unstake or withdrawal while one is under way, so only one ever
// reaches the bridge.
TEST(DaemonHostileBridge, OneMoneyActionAtATime) {
    RawHttpServer bridge;
    // One fixed answer for each request, whatever its method: the tests below tell actions apart
    // by the requests recorded, not by the replies.
    bridge.respond(
        200, "OK",
        QJsonDocument(rpcResult(QJsonObject{{QStringLiteral("txid"), QString(64, QLatin1Char('b'))},
                                            {QStringLiteral("amount"), 5000}}))
            .toJson(QJsonDocument::Compact));
    // The delay has to outlast the 200 ms pause between the two posts, or the first action would
    // be over when the second arrives.
    bridge.answerAfter(1500);
    DaemonProcess daemon({QStringLiteral("--bridge-url"), bridge.url().toString()},
                         bridgeEnvironment());
    ASSERT_TRUE(daemon.started()) << daemon.output().constData();
    const KeySetup keys;
    handOver(daemon, keys);

    // Stake is sent with an empty body. Unstake names the main key that was handed over, while
    // collect_utxos pays to a newly made address.
    const auto body = [&](const QString& endpoint) -> QByteArray {
        if (endpoint == QLatin1String("unstake"))
            return QJsonDocument(QJsonObject{{QStringLiteral("operator_addr"), keys.main.address}})
                .toJson(QJsonDocument::Compact);
        if (endpoint == QLatin1String("collect_utxos"))
            return QJsonDocument(
                       QJsonObject{{QStringLiteral("receiver_address"), makeTestKey().address}})
                .toJson(QJsonDocument::Compact);
        return {};
    };
    // Counts since the bridge started, not since the last case, so callers compare with an earlier
    // count.
    const auto sent = [&](const char* method) {
        int count = 0;
        for (const RawHttpServer::Request& request : bridge.requests)
            count += methodOf(request.body) == QLatin1String(method) ? 1 : 0;
        return count;
    };
    struct Case {
        const char* first;
        const char* second;
        const char* secondMethod;
    };
    const Case cases[] = {
        {"stake", "stake", "bridge_operatorStake"},
        {"stake", "collect_utxos", "bridge_operatorWithdraw"},
        {"collect_utxos", "unstake", "bridge_operatorUnstake"},
    };
    QNetworkAccessManager network;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " then " + c.second);
        // Taken before either post, so when both actions are the same the first one's own request
        // is part of the difference.
        const int secondBefore = sent(c.secondMethod);
        QList<QNetworkReply*> replies;
        for (const char* endpoint : {c.first, c.second}) {
            QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/operator/%2")
                                             .arg(daemon.port())
                                             .arg(QLatin1String(endpoint))));
            request.setRawHeader("Authorization", "Bearer " + daemon.token());
            request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
            replies << network.post(request, body(QLatin1String(endpoint)));
            // The first is under way at the daemon before the second arrives.
            QThread::msleep(200);
            // The sleep does not run this thread's event loop, so what was queued for it meanwhile
            // is handled here, before the next post.
            QCoreApplication::processEvents();
        }
        ASSERT_TRUE(
            waitUntil([&] { return replies[0]->isFinished() && replies[1]->isFinished(); }, 10000));
        const QJsonObject first = QJsonDocument::fromJson(replies[0]->readAll()).object();
        const QJsonObject second = QJsonDocument::fromJson(replies[1]->readAll()).object();
        EXPECT_EQ(first.value(QStringLiteral("status")), QJsonValue(true))
            << QJsonDocument(first).toJson().constData();
        // Compared as a JSON value, because toBool() would also turn a missing status into false
        // and let a malformed reply pass.
        EXPECT_EQ(second.value(QStringLiteral("status")), QJsonValue(false));
        EXPECT_EQ(second.value(QStringLiteral("code")).toInt(), 4004);
        EXPECT_TRUE(second.value(QStringLiteral("message"))
                        .toString()
                        .contains(QStringLiteral("still under way")))
            << QJsonDocument(second).toJson().constData();
        // For stake then stake the count rises by exactly 1, the first action's request. For the
        // mixed pairs it must not move. strcmp compares the text, since == on the two pointers
        // would compare addresses.
        EXPECT_EQ(sent(c.secondMethod),
                  secondBefore + (std::strcmp(c.first, c.second) == 0 ? 1 : 0))
            << "the second action reached the bridge";
        qDeleteAll(replies);
    }
    // Once the action has ended, the next one goes through.
    const HttpReply again = daemon.postRaw(QStringLiteral("stake"), {});
    EXPECT_EQ(again.json.value(QStringLiteral("status")), QJsonValue(true))
        << again.body.constData();
}
