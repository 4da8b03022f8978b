/*
 * Runs the operator script through BinaryServer and queries through the bridge, daemon and
 * explorer clients, then looks at the state OperatorHealth reached and the notices it raised. The
 * tests do not report facts to OperatorHealth themselves, so a missing call in the watcher or in a
 * client shows up here. Processes are scripted, and the peers are a loopback HTTP server whose
 * replies the fixture's helpers set. awaitTask() completes a task before its effects are checked.
 */
#include "common/common_info_helper.h"
#include "common/operator_health.h"
#include "network/apis/bridge_api_service.h"
#include "network/apis/btc_api_service.h"
#include "network/apis/operator_api_service.h"
#include "network_fixture.h"
#include "server/binary_server.h"
#include "stub_http_server.h"

#include "await_task.h"
#include <QTemporaryDir>
#include <functional>

namespace {

using State = OperatorHealth::State;
using Peer = OperatorHealth::Peer;

// The places that learn a fact pass it on: the run-script watcher and the service clients.
class HealthHooksTest : public NetworkFixture {
protected:
    void SetUp() override {
        NetworkFixture::SetUp();
        setEnv("HOME", home.path().toUtf8());
        // The same address as in the path for which explorerBalances() sets the main balance.
        CommonInfoHelper::instance().mainAddress = QStringLiteral("tb1pmain");
    }
    // Every peer at the loopback server, or at a port nobody listens on.
    void peersAt(quint16 port) {
        // The peers are configured in three forms: a full URL for the bridge, a bare port for the
        // daemon and a base URL for the explorer.
        const QByteArray url = QByteArray("http://127.0.0.1:") + QByteArray::number(port);
        useBridge(QUrl(QString::fromUtf8(url + "/bridge")));
        setEnv("OMBRIX_OPERATOR_PORT", QByteArray::number(port));
        setEnv("OMBRIX_EXPLORER_API_URL", url);
    }
    void bridgeStakeStatus(const QByteArray& status) {
        // The status is captured by value because the handler runs after this method has returned.
        server.on("/bridge", [status](const QByteArray&) {
            return R"({"jsonrpc":"2.0","id":1,"result":[{"stake_tx_id":"tx","stake_status":")" +
                   status + "\"}]}";
        });
    }
    void explorerBalances(qint64 mainSatoshis) {
        const QByteArray main = R"({"balance":")" + QByteArray::number(mainSatoshis) + "\"}";
        server.on("/api/v2/address/tb1pmain", [main](const QByteArray&) { return main; });
        server.on("/api/v2/address/", [](const QByteArray&) { return R"({"balance":"0"})"; });
    }

    QTemporaryDir home;
    StubHttpServer server;
    OperatorHealth& health = OperatorHealth::instance();
};

TEST_F(HealthHooksTest, TheRunScriptWatcherReportsTheDaemonsEnd) {
    // Returning nullopt holds the script until finishHeld() supplies its result, so the test picks
    // the moment of the end. Other programs complete at once with a default result.
    processes.setScript(
        [](const ScriptedProcessRunner::Call& call) -> std::optional<ProcessResult> {
            if (call.program == "/bin/bash") return std::nullopt; // lives until ended here
            return ProcessResult{};
        });
    // Kept and not awaited yet: the task cannot finish before finishHeld() ends the script.
    auto crashed = BinaryServer::instance().runOperator();
    processes.finishHeld({1, "crashed", ""});
    awaitTask(std::move(crashed));
    EXPECT_EQ(health.state(), State::DaemonEnded);
    EXPECT_EQ(notifications.summaries(), QStringList{"Operator daemon ended"});

    auto restarted = BinaryServer::instance().runOperator();
    EXPECT_EQ(health.state(), State::NotRunning);
    // The logout comes before the script's end, which makes that end an expected one. Exit code
    // 137 is 128 + 9, a process killed by SIGKILL, yet the state stays NotRunning and the notice
    // count stays at the one from the crash.
    awaitTask(CommonInfoHelper::instance().logout());
    processes.finishHeld({137, "", ""});
    awaitTask(std::move(restarted));
    EXPECT_EQ(health.state(), State::NotRunning);
    EXPECT_EQ(notifications.notices.size(), 1u);
}

TEST_F(HealthHooksTest, EachClientTellsWhetherItsPeerAnswered) {
    struct Case {
        const char* name;
        // The lambdas capture nothing, so their coroutines hold no reference to a closure. Each
        // service object is a temporary that lives until its co_await expression is done.
        std::function<QCoro::Task<>()> call;
        const char* unreachable;
    };
    const Case cases[] = {
        {"bridge", []() -> QCoro::Task<> { co_await BridgeApiService().queryOperatorInfo(); },
         "Cannot reach the bridge"},
        {"daemon", []() -> QCoro::Task<> { co_await OperatorApiService().getEarnings(); },
         "Cannot reach the operator daemon"},
        {"explorer", []() -> QCoro::Task<> { co_await BTCApiService().getBalances(); },
         "Cannot reach the block explorer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Unreachable first, answered second: each case thus leaves its peer cleared, and
        // describe() in the next one names a single peer.
        peersAt(closedPort());
        awaitTask(c.call());
        EXPECT_EQ(health.state(), State::PeerUnreachable);
        EXPECT_EQ(health.describe(), c.unreachable);
        // Any reply counts, a refusal (here a 404) too.
        peersAt(server.port());
        awaitTask(c.call());
        EXPECT_EQ(health.state(), State::NotRunning);
    }
}

TEST_F(HealthHooksTest, StakeQueriesAndBalancesBringTheirNotifications) {
    peersAt(server.port());
    // The first CommitteeSigned is a change from StakeSubmitted and notifies; the repeat adds
    // nothing.
    for (const QByteArray status : {"StakeSubmitted", "CommitteeSigned", "CommitteeSigned"}) {
        bridgeStakeStatus(status);
        EXPECT_EQ(awaitTask(BridgeApiService().queryStake()) == STAKE_STATUS::STAKE_ED,
                  status == "CommitteeSigned");
    }
    EXPECT_EQ(notifications.summaries(), QStringList{"Stake confirmed"});

    CommonInfoHelper::instance().setRunStatus(OPERATOR_RUN_STATUE::OPERATOR_RUN);
    // In satoshis: 0.8 BTC, then 0.3 BTC, which is a fall below the 0.5 limit while running.
    for (const qint64 main : {80000000, 30000000}) {
        explorerBalances(main);
        awaitTask(BTCApiService().getBalances());
    }
    EXPECT_EQ(notifications.summaries(), (QStringList{"Stake confirmed", "Main balance low"}));
}

} // namespace
