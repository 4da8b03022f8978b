// The daemon against the real devnet: stake to CommitteeSigned, then tasks worked off while
// resumed and none taken while paused.
#include "daemon_harness.h"
#include "wait_until.h"

#include "crypto/bip32.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

using namespace daemontest;

namespace {

// The first token goes to the daemon and to ordinary bridge calls, the second only to methods
// starting with admin_, with which the test funds addresses and moves the devnet on.
const QByteArray kToken = "walk-test-token";
const QByteArray kAdminToken = "walk-test-admin-token";

// Runs one devnet process for as long as the object lives. The constructor returns once the port
// and the invitation code have been read from the process's output; if they don't appear, port()
// stays 0, so a test has to check it before calling rpc().
class Devnet {
public:
    Devnet() {
        // Both output streams are read as one, so the two expected lines are found whichever
        // stream they are printed on.
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("OMBRIX_DEVNET_ADMIN_TOKEN"), QString::fromLatin1(kAdminToken));
        m_process.setProcessEnvironment(env);
        // Pace 0: the walk moves only when the test says so.
        m_process.start(QStringLiteral(OMBRIX_TEST_DEVNET_BINARY),
                        {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--pace"),
                         QStringLiteral("0"), QStringLiteral("--token"),
                         QString::fromLatin1(kToken), QStringLiteral("--invitations"),
                         QStringLiteral("1"), QStringLiteral("--request-log"), logPath()});
        static const QRegularExpression listening(QStringLiteral("DEVNET LISTENING (\\d+)"));
        static const QRegularExpression code(QStringLiteral("INVITATION CODE ([A-Z0-9]+)"));
        QByteArray output;
        // Output is gathered across reads because the two lines may arrive in separate pieces, and
        // both are needed. The loop gives up after 20 seconds, or at once when the process has
        // ended.
        for (QDeadlineTimer deadline(20000);
             !deadline.hasExpired() && m_process.state() != QProcess::NotRunning;) {
            // The short wait returns control to the loop's condition even when nothing is printed.
            m_process.waitForReadyRead(200);
            output += m_process.readAll();
            const auto port = listening.match(QString::fromUtf8(output));
            const auto invitation = code.match(QString::fromUtf8(output));
            if (port.hasMatch() && invitation.hasMatch()) {
                m_port = quint16(port.captured(1).toUInt());
                m_invitation = invitation.captured(1);
                return;
            }
        }
    }
    ~Devnet() {
        // The process is ended and waited for here, before the members are destroyed and the
        // temporary folder with its request log is removed.
        m_process.kill();
        m_process.waitForFinished(5000);
    }

    quint16 port() const { return m_port; }
    const QString& invitation() const { return m_invitation; }

    // Sends one JSON-RPC call and returns its result. An error reply is recorded as a test failure
    // but does not stop the test: the caller then gets an undefined value, which reads as an empty
    // object, an empty string or 0 further on.
    QJsonValue rpc(const QString& method, const QJsonValue& params) {
        const QJsonObject call{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                               {QStringLiteral("method"), method},
                               {QStringLiteral("params"), params},
                               {QStringLiteral("id"), 1}};
        // The token is chosen by the method's prefix, so callers need not know which methods are
        // administrative.
        const HttpReply reply =
            request("POST", m_port, QStringLiteral("/bridge"), QJsonDocument(call).toJson(), 10000,
                    method.startsWith(QLatin1String("admin_")) ? kAdminToken : kToken);
        EXPECT_FALSE(reply.json.contains(QStringLiteral("error")))
            << method.toStdString() << " " << reply.body.constData();
        return reply.json.value(QStringLiteral("result"));
    }

    // How many requests of that method the devnet has been sent.
    int requests(const QString& method) const {
        // The log is opened anew on each call to see what the devnet has added since. A log that
        // cannot be opened counts as no requests.
        QFile log(logPath());
        if (!log.open(QIODevice::ReadOnly)) return 0;
        // This counts the name wherever it occurs in the log's text, so compare two readings and
        // look at the growth instead of relying on a single absolute number.
        return int(log.readAll().count(method.toUtf8()));
    }

private:
    QString logPath() const { return m_logFolder.filePath(QStringLiteral("requests.log")); }

    // Declared before the process so that it is destroyed after it, as members go in reverse
    // order.
    QTemporaryDir m_logFolder;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_invitation;
};

} // namespace

// The steps build on each other: registration and funding come before the daemon starts, keys
// before the stake, the stake before any task. What the daemon reports is then compared with what
// the devnet says when asked directly, and the counts read at the first pause are the baseline for
// the later checks.
TEST(DaemonDevnetWalk, StakeThenTasksFollowPauseAndResume) {
    Devnet devnet;
    ASSERT_NE(devnet.port(), 0);
    // The main key is both the operator's authentication key and its splitter key, so three keys
    // fill the four key fields sent to the daemon below.
    const TestKey main = makeTestKey();
    const TestKey pegin = makeTestKey();
    const TestKey pegout = makeTestKey();

    // Takes the 32 raw bytes of the private key; the 33-byte compressed public key goes to the
    // bridge as 66 hex digits.
    const auto publicKey = ombrix::crypto::compressedPublicKey(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(main.privateKey.constData()), 32));
    const QJsonValue registered = devnet.rpc(
        QStringLiteral("bridge_operatorRegister"),
        QJsonArray{QJsonObject{
            {QStringLiteral("invitation_code"), devnet.invitation()},
            {QStringLiteral("auth_address"), main.address},
            {QStringLiteral("pegin_address"), pegin.address},
            {QStringLiteral("pegout_address"), pegout.address},
            {QStringLiteral("public_key"),
             QString::fromLatin1(
                 QByteArray(reinterpret_cast<const char*>(publicKey.data()), 33).toHex())}}});
    ASSERT_EQ(registered.toObject().value(QStringLiteral("status")).toString(),
              QStringLiteral("success"));
    // 150000000 satoshis cover the stake of 100000000 and leave 50000000, the figure that the
    // balance check at the end starts from.
    devnet.rpc(QStringLiteral("admin_fund"),
               QJsonArray{QJsonObject{{QStringLiteral("address"), main.address},
                                      {QStringLiteral("amount"), 150000000}}});

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("OMBRIX_BRIDGE_TOKEN"), QString::fromLatin1(kToken));
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(devnet.port());
    // Both addresses lead to the same devnet: bridge calls go to /bridge, explorer calls to the
    // root.
    DaemonProcess daemon({QStringLiteral("--bridge-url"), base + QStringLiteral("/bridge"),
                          QStringLiteral("--explorer-url"), base, QStringLiteral("--pace"),
                          QStringLiteral("0.05"), QStringLiteral("--steps"), QStringLiteral("10")},
                         env);
    ASSERT_TRUE(daemon.started()) << daemon.output().constData();

    // Posts to the daemon, expects a status of exactly true and returns the data object. The check
    // is not fatal, so after a refusal the caller goes on with whatever data the reply had,
    // possibly an empty object.
    auto ok = [&](const QString& endpoint, const QJsonObject& body = {}) {
        const HttpReply reply = daemon.post(endpoint, body);
        EXPECT_EQ(reply.json.value(QStringLiteral("status")), QJsonValue(true))
            << endpoint.toStdString() << " " << reply.body.constData();
        return reply.json.value(QStringLiteral("data")).toObject();
    };
    // The key has to come from this running daemon, since the WIFs below are encrypted under it.
    const QString pem =
        ok(QStringLiteral("get_public_key")).value(QStringLiteral("public_key")).toString();
    const QString mainCipher = encryptForDaemon(pem, main.wif.toUtf8());
    ok(QStringLiteral("set_encrypted_keys"),
       {{QStringLiteral("encrypted_pegin_sk"), encryptForDaemon(pem, pegin.wif.toUtf8())},
        {QStringLiteral("encrypted_pegout_sk"), encryptForDaemon(pem, pegout.wif.toUtf8())},
        {QStringLiteral("encrypted_splitter_sk"), mainCipher},
        {QStringLiteral("encrypted_auth_sk"), mainCipher}});

    // Staking without a body, as the application sends it.
    const HttpReply stake = daemon.postRaw(QStringLiteral("stake"), {});
    const QString txid = stake.json.value(QStringLiteral("data"))
                             .toObject()
                             .value(QStringLiteral("txid"))
                             .toString();
    // A transaction id is 32 bytes, hence 64 lower-case hex digits.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(txid).hasMatch())
        << stake.body.constData();
    // Asks the bridge and not the daemon, so the status seen is the one the bridge holds. The last
    // entry of the returned list is taken.
    auto stakeStatus = [&] {
        return devnet
            .rpc(QStringLiteral("bridge_queryOperatorStakeStatus"),
                 QJsonObject{{QStringLiteral("operator_addr"), main.address}})
            .toArray()
            .last()
            .toObject()
            .value(QStringLiteral("stake_status"))
            .toString();
    };
    // The devnet runs at pace 0, so the stake moves on only through these calls. The status is
    // checked before each one, and advancing stops as soon as the stake is signed, after three
    // steps at most.
    for (int step = 0; step < 3 && stakeStatus() != QLatin1String("CommitteeSigned"); ++step)
        devnet.rpc(QStringLiteral("admin_advance"), QJsonArray{});
    // Fatal, because the refused withdrawal and all the task counts below depend on a signed
    // stake.
    ASSERT_EQ(stakeStatus(), QStringLiteral("CommitteeSigned"));

    // A withdrawal while staked is the bridge's to refuse, and the refusal comes through.
    const HttpReply withdraw =
        daemon.post(QStringLiteral("collect_utxos"),
                    {{QStringLiteral("receiver_address"), makeTestKey().address}});
    EXPECT_EQ(withdraw.json.value(QStringLiteral("status")), QJsonValue(false));
    EXPECT_EQ(withdraw.json.value(QStringLiteral("code")).toInt(), 4002)
        << withdraw.body.constData();
    // In plain words: the bridge's method name stays in the daemon's log.
    const QString refusal = withdraw.json.value(QStringLiteral("message")).toString();
    EXPECT_TRUE(refusal.startsWith(QStringLiteral("The bridge refused the withdrawal: ")))
        << refusal.toStdString();
    EXPECT_FALSE(refusal.contains(QStringLiteral("bridge_"))) << refusal.toStdString();

    ok(QStringLiteral("submit_amount_range"), {{QStringLiteral("id"), 1},
                                               {QStringLiteral("address"), main.address},
                                               {QStringLiteral("maxSupportAmount"), 1000000},
                                               {QStringLiteral("minSupportAmount"), 100000}});
    // Read back from the bridge itself, which shows that the range was passed on and not merely
    // accepted by the daemon.
    const QJsonObject info =
        devnet.rpc(QStringLiteral("bridge_queryOperatorInfo"), QJsonArray{main.address}).toObject();
    EXPECT_EQ(info.value(QStringLiteral("maxSupportAmount")).toInteger(), 1000000);

    // Each call fetches new figures. Where two numbers must belong together, keep one returned
    // object and read both from it.
    auto stats = [&] {
        return ok(QStringLiteral("processing_stats"), {{QStringLiteral("operator_id"), 1}});
    };
    auto processed = [&] {
        return stats()
            .value(QStringLiteral("total_processed"))
            .toObject()
            .value(QStringLiteral("total_count"))
            .toInteger();
    };
    // Tasks in hand are reported by direction, so both counts are added up.
    auto pendingCount = [&] {
        const QJsonObject pending = stats().value(QStringLiteral("pending")).toObject();
        return pending.value(QStringLiteral("pegin_count")).toInteger() +
               pending.value(QStringLiteral("pegout_count")).toInteger();
    };

    // Resumed: rounds of tasks are taken and worked off.
    ok(QStringLiteral("resume"));
    EXPECT_TRUE(stats().value(QStringLiteral("accepting_tasks")).toBool());
    // Advancing the devnet brings up the tasks for the resumed daemon to take.
    for (int round = 0; round < 3; ++round)
        devnet.rpc(QStringLiteral("admin_advance"), QJsonArray{});
    // Fatal, since pausing with nothing in hand would leave the next part without anything to
    // show.
    ASSERT_TRUE(waitUntil([&] { return pendingCount() > 0; })) << daemon.output().constData();

    // Paused with tasks in hand: those are finished, nothing new is taken.
    ok(QStringLiteral("pause"));
    // Pending and finished counts are read from one snapshot. With two requests, a task finishing
    // in between could be counted on both sides or on neither, and the sum checked below would be
    // off.
    const QJsonObject atPause = stats();
    EXPECT_FALSE(atPause.value(QStringLiteral("accepting_tasks")).toBool());
    const QJsonObject pendingAtPause = atPause.value(QStringLiteral("pending")).toObject();
    const qint64 inHand = pendingAtPause.value(QStringLiteral("pegin_count")).toInteger() +
                          pendingAtPause.value(QStringLiteral("pegout_count")).toInteger();
    const qint64 doneAtPause = atPause.value(QStringLiteral("total_processed"))
                                   .toObject()
                                   .value(QStringLiteral("total_count"))
                                   .toInteger();
    EXPECT_GT(inHand, 0);
    ASSERT_TRUE(waitUntil([&] { return pendingCount() == 0; })) << daemon.output().constData();
    const qint64 pausedAt = processed();
    // Everything in hand at the pause is finished and nothing is added: with 2 done and 4 in hand,
    // the total has to be 6.
    EXPECT_EQ(pausedAt, doneAtPause + inHand);
    // New rounds are offered while the daemon is paused, so that taking nothing is its own doing
    // and not a lack of tasks.
    for (int round = 0; round < 3; ++round)
        devnet.rpc(QStringLiteral("admin_advance"), QJsonArray{});
    // The bridge must show the pause as well, so this state is read from the devnet.
    const QJsonObject operatorInfo =
        devnet.rpc(QStringLiteral("bridge_queryOperatorInfo"), QJsonArray{main.address}).toObject();
    EXPECT_EQ(operatorInfo.value(QStringLiteral("status")).toString(), QStringLiteral("Paused"));
    // Three more of the daemon's rounds (each asks for the stake first) take nothing new.
    const QString round = QStringLiteral("bridge_queryOperatorStakeStatus");
    // The devnet's request log shows when the daemon has really gone round again, which a fixed
    // sleep could not. The test's own stake queries were made earlier and are part of this
    // starting count; none is made during the wait, so the growth comes from the daemon.
    const int roundsBefore = devnet.requests(round);
    ASSERT_TRUE(waitUntil([&] { return devnet.requests(round) >= roundsBefore + 3; }))
        << daemon.output().constData();
    EXPECT_EQ(processed(), pausedAt);
    EXPECT_EQ(pendingCount(), 0);

    // The run is taken to fall within one day, so the first daily entry has to hold the whole
    // total, and today's earnings below equal all earnings.
    const QJsonObject daily =
        stats().value(QStringLiteral("daily_stats")).toArray().first().toObject();
    EXPECT_EQ(daily.value(QStringLiteral("total_count")).toInteger(), pausedAt);
    const QJsonObject earnings =
        ok(QStringLiteral("earnings"), {{QStringLiteral("operator_id"), 1}});
    // A lower bound of 1000 satoshis for each finished task: 6 tasks must have earned at least
    // 6000.
    EXPECT_GE(earnings.value(QStringLiteral("total_earnings")).toInteger(), 1000 * pausedAt);
    EXPECT_EQ(earnings.value(QStringLiteral("today_earnings")),
              earnings.value(QStringLiteral("total_earnings")));

    // Resumed again: work goes on.
    ok(QStringLiteral("resume"));
    // One more advance gives the resumed daemon something to do, as the devnet does not move by
    // itself.
    devnet.rpc(QStringLiteral("admin_advance"), QJsonArray{});
    EXPECT_TRUE(waitUntil([&] { return processed() > pausedAt; })) << daemon.output().constData();

    // The explorer's balances reach the balance details in satoshis.
    const QJsonObject details =
        ok(QStringLiteral("address_balance_details"), {{QStringLiteral("operator_id"), 1}});
    const QJsonObject splitt = details.value(QStringLiteral("splitt")).toObject();
    // 150000000 funded less 100000000 staked leaves 50000000, plus at least 1000 for each task
    // finished by the pause. Tasks finished since then can only raise the amount, hence a minimum
    // and not an exact value.
    EXPECT_GE(splitt.value(QStringLiteral("available_amount")).toInteger(),
              50000000 + 1000 * pausedAt);
    EXPECT_EQ(splitt.value(QStringLiteral("operating_amount")).toInteger(), 100000000); // the stake
}

namespace {

// What the devnet paid this operator: completed tasks and the fees, from its own state.
struct Paid {
    int tasks = 0;
    qint64 fees = 0;
};

// Adds up the completed tasks of one operator from the devnet's own state, which gives the tests a
// figure that does not depend on the daemon's records.
Paid paidTo(Devnet& devnet, int operatorId) {
    Paid paid;
    const QJsonObject state = devnet.rpc(QStringLiteral("admin_state"), QJsonArray{}).toObject();
    for (const QJsonValue& value : state.value(QStringLiteral("completed_tasks")).toArray()) {
        const QJsonObject task = value.toObject();
        if (task.value(QStringLiteral("operator_id")).toInt() != operatorId) continue;
        ++paid.tasks;
        paid.fees += task.value(QStringLiteral("fee")).toInteger();
    }
    return paid;
}

// The parameter names the point at which the daemon is made to stop; the fixture itself holds no
// state.
class StoppedDuringACompletion : public ::testing::TestWithParam<const char*> {};

} // namespace

// The daemon stops right after the bridge paid a task, or inside the transaction that records
// it: started again on the same home and given its keys, it asks the bridge again and records
// what was paid, once. Before, the payment was lost to the daemon's figures for good.
TEST_P(StoppedDuringACompletion, TheNextStartRecordsWhatTheBridgePaid) {
    const QString point = QString::fromLatin1(GetParam());
    Devnet devnet;
    ASSERT_NE(devnet.port(), 0);
    const TestKey main = makeTestKey();
    const TestKey pegin = makeTestKey();
    const TestKey pegout = makeTestKey();
    const auto publicKey = ombrix::crypto::compressedPublicKey(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(main.privateKey.constData()), 32));
    const QJsonObject registered =
        devnet
            .rpc(QStringLiteral("bridge_operatorRegister"),
                 QJsonArray{QJsonObject{
                     {QStringLiteral("invitation_code"), devnet.invitation()},
                     {QStringLiteral("auth_address"), main.address},
                     {QStringLiteral("pegin_address"), pegin.address},
                     {QStringLiteral("pegout_address"), pegout.address},
                     {QStringLiteral("public_key"),
                      QString::fromLatin1(
                          QByteArray(reinterpret_cast<const char*>(publicKey.data()), 33)
                              .toHex())}}})
            .toObject();
    // The id given at registration is kept, because both the devnet's task list and the daemon's
    // figures are looked up by it.
    const int operatorId = registered.value(QStringLiteral("data"))
                               .toObject()
                               .value(QStringLiteral("operator_id"))
                               .toInt();
    // A reply without the id reads as 0, so this also catches a failed registration.
    ASSERT_GT(operatorId, 0);
    devnet.rpc(QStringLiteral("admin_fund"),
               QJsonArray{QJsonObject{{QStringLiteral("address"), main.address},
                                      {QStringLiteral("amount"), 150000000}}});

    // The test owns the home, so it outlives the first daemon and the second one finds what was
    // left there.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(devnet.port());
    const QStringList arguments{QStringLiteral("--bridge-url"),   base + QStringLiteral("/bridge"),
                                QStringLiteral("--explorer-url"), base,
                                QStringLiteral("--pace"),         QStringLiteral("0.05"),
                                QStringLiteral("--steps"),        QStringLiteral("2")};
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("OMBRIX_BRIDGE_TOKEN"), QString::fromLatin1(kToken));
    // Used for both starts, as the restarted daemon must be given its keys again. The public key
    // is fetched each time and the WIFs encrypted under it, while the WIFs stay the same, so the
    // second run acts for the same operator.
    auto handOver = [&](DaemonProcess& daemon) {
        const HttpReply key = daemon.post(QStringLiteral("get_public_key"), {});
        const QString pem = key.json.value(QStringLiteral("data"))
                                .toObject()
                                .value(QStringLiteral("public_key"))
                                .toString();
        const QString mainCipher = encryptForDaemon(pem, main.wif.toUtf8());
        const HttpReply keys = daemon.post(
            QStringLiteral("set_encrypted_keys"),
            {{QStringLiteral("encrypted_pegin_sk"), encryptForDaemon(pem, pegin.wif.toUtf8())},
             {QStringLiteral("encrypted_pegout_sk"), encryptForDaemon(pem, pegout.wif.toUtf8())},
             {QStringLiteral("encrypted_splitter_sk"), mainCipher},
             {QStringLiteral("encrypted_auth_sk"), mainCipher}});
        return keys.json.value(QStringLiteral("status")).toBool();
    };

    // The fault goes into a copy, for example "complete:exit", so that env stays without it for
    // the second start.
    QProcessEnvironment faulty = env;
    faulty.insert(QStringLiteral("OMBRIX_OPERATOR_FAULTS"), point + QStringLiteral(":exit"));
    {
        // The block ends this daemon object before another is started on the same home.
        DaemonProcess daemon(arguments, faulty, home.path());
        ASSERT_TRUE(daemon.started()) << daemon.output().constData();
        ASSERT_TRUE(handOver(daemon));
        ASSERT_EQ(daemon.postRaw(QStringLiteral("stake"), {}).json.value(QStringLiteral("status")),
                  QJsonValue(true));
        for (int step = 0; step < 2; ++step)
            devnet.rpc(QStringLiteral("admin_advance"), QJsonArray{});
        ASSERT_EQ(daemon.post(QStringLiteral("resume"), {}).json.value(QStringLiteral("status")),
                  QJsonValue(true));
        // Comes after the resume, so the daemon is already accepting tasks when the devnet moves
        // on.
        devnet.rpc(QStringLiteral("admin_advance"), QJsonArray{});
        int exitCode = 0;
        ASSERT_TRUE(daemon.waitForExit(20000, &exitCode)) << daemon.output().constData();
        EXPECT_EQ(exitCode, 1);
        // The exit code alone could come from some other failure; the printed line shows that the
        // daemon ended at the chosen point.
        EXPECT_TRUE(daemon.output().contains("fault: the daemon ends at " + point.toUtf8()))
            << daemon.output().constData();
    }
    // Read while no daemon is running, so the devnet's figure can't change between this and the
    // restart.
    const Paid paid = paidTo(devnet, operatorId);
    // Exactly one paid task is the situation under test. With none paid, the restarted daemon
    // would have nothing to recover, and the comparison of earnings below would hold at 0 without
    // proving anything.
    ASSERT_EQ(paid.tasks, 1) << "the bridge paid the task the daemon stopped on";

    DaemonProcess again(arguments, env, home.path());
    ASSERT_TRUE(again.started()) << again.output().constData();
    ASSERT_TRUE(handOver(again));
    // Returns 0 as long as the daemon has no such figure to give, so it can be polled from the
    // moment the keys are handed over.
    auto earnings = [&] {
        return again.post(QStringLiteral("earnings"), {{QStringLiteral("operator_id"), operatorId}})
            .json.value(QStringLiteral("data"))
            .toObject()
            .value(QStringLiteral("total_earnings"))
            .toInteger();
    };
    // Recovery goes on after the keys are accepted, so the figure is polled until it equals what
    // the devnet paid.
    EXPECT_TRUE(waitUntil([&] { return earnings() == paid.fees; }))
        << earnings() << " recorded, " << paid.fees << " paid\n"
        << again.output().constData();
    // Asked again, not paid again.
    EXPECT_EQ(paidTo(devnet, operatorId).fees, paid.fees);
    const QJsonObject totals =
        again
            .post(QStringLiteral("processing_stats"), {{QStringLiteral("operator_id"), operatorId}})
            .json.value(QStringLiteral("data"))
            .toObject()
            .value(QStringLiteral("total_processed"))
            .toObject();
    // A count of one shows that the task was recorded a single time, whether or not the first run
    // had begun to record it.
    EXPECT_EQ(totals.value(QStringLiteral("total_count")).toInteger(), 1);
}

// One run stops after the bridge's payment and one inside the recording transaction, so the
// restart is tried on both sides of the point where the daemon starts writing.
INSTANTIATE_TEST_SUITE_P(Points, StoppedDuringACompletion, ::testing::Values("complete", "record"),
                         [](const ::testing::TestParamInfo<const char*>& row) {
                             // The parameter becomes part of the test's name, and GoogleTest
                             // accepts only letters, digits and underscores there, so a new point
                             // needs a name of that kind or a conversion here.
                             return std::string(row.param);
                         });
