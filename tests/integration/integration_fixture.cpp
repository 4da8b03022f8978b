#include "integration_fixture.h"

#include "await_task.h"
#include "common/common_info_helper.h"
#include "common/open_home.h"
#include "common/result_map.h"
#include "network/apis/bridge_api_service.h"
#include "network/apis/operator_api_service.h"
#include "network/http/http_util.h"
#include "server/asset_paths.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

using namespace integration;

namespace {

// A test that outlives this gets its peers killed, so pending calls fail instead of hanging.
constexpr int watchdogMs = 120000;

} // namespace

void IntegrationTest::SetUp() {
    CoreFixture::SetUp();
    // Real child processes; the fake scheduler stays for the application's own delays.
    ProcessRunner::setInstance(nullptr);
    ASSERT_TRUE(m_home.isValid());
    setEnv("HOME", home());
    AssetPaths::setOverride(assetFolder());

    operatorPort = freePort();
    ASSERT_NE(operatorPort, 0);
    setEnv("OMBRIX_OPERATOR_PORT", QString::number(operatorPort));
    setEnv("OMBRIX_BRIDGE_TOKEN", bridgeToken);
    setEnv("OMBRIX_HTTP_CONNECT_TIMEOUT_MS", QStringLiteral("3000"));
    setEnv("OMBRIX_HTTP_RECEIVE_TIMEOUT_MS", QStringLiteral("3000"));
    // Nothing reaches a real service: without a devnet these point at a closed port.
    pointServicesAt(m_env, QStringLiteral("http://127.0.0.1:%1").arg(freePort()));

    m_watchdog.setSingleShot(true);
    m_watchdog.callOnTimeout([this] {
        ADD_FAILURE() << "watchdog: the test ran longer than " << watchdogMs << " ms";
        if (devnet) killProcess(devnet->pid());
        if (daemon) killProcess(daemon->pid());
        for (qint64 pid : homeProcesses())
            killProcess(pid);
    });
    m_watchdog.start(watchdogMs);
}

void IntegrationTest::TearDown() {
    m_watchdog.stop();
    // Whatever ends from here on was ended by us: no error screen for it.
    CommonInfoHelper::instance().isLoggedOut = true;
    daemon.reset();
    killHomeProcesses();
    devnet.reset();

    m_env.restore();
    HttpUtil::resetForTests();
    CoreFixture::TearDown();
}

void IntegrationTest::setEnv(const char* name, const QString& value) {
    m_env.set(name, value);
}

void IntegrationTest::startDevnet() {
    devnet = std::make_unique<Devnet>(bridgeToken, 0, devnetLog());
    ASSERT_TRUE(devnet->started()) << devnet->output().toStdString();
    pointServicesAt(m_env, devnet->baseUrl());
}

QString IntegrationTest::devnetLog() const {
    // Outside HOME: the devnet's command line names it, and what names HOME counts as ours.
    return m_devnetFolder.filePath(QStringLiteral("requests.log"));
}

int IntegrationTest::devnetRequests(const QString& method) const {
    QFile log(devnetLog());
    if (!log.open(QIODevice::ReadOnly)) return 0;
    return int(log.readAll().count(method.toUtf8()));
}

void IntegrationTest::startDirectDaemon() {
    // 50 ms per step, 40 steps a task: work is in hand for about two seconds.
    // In the installed folder, where the application looks for the daemon's cookie.
    daemon = std::make_unique<DirectDaemon>(
        installedFolder(), operatorPort,
        QStringList{QStringLiteral("--pace"), QStringLiteral("0.05"), QStringLiteral("--steps"),
                    QStringLiteral("40"), QStringLiteral("--network-timeout-ms"),
                    QStringLiteral("3000")});
    ASSERT_TRUE(daemon->started()) << daemon->output().toStdString();
}

void IntegrationTest::deriveSessionKeys() {
    integration::deriveSessionKeys();
}

void IntegrationTest::registerOperator() {
    const QVariantMap reply = integration::registerOperator(devnet->invitation());
    ASSERT_FALSE(CommonInfoHelper::instance().operatorUuid.isEmpty()) << describe(reply);
}

QVariantMap IntegrationTest::handOverKeys() {
    return integration::handOverKeys();
}

QString IntegrationTest::stakeToCommitteeSigned() {
    const CommonInfoHelper& session = CommonInfoHelper::instance();
    devnet->rpc(QStringLiteral("admin_fund"),
                QJsonArray{QJsonObject{{QStringLiteral("address"), session.mainAddress},
                                       {QStringLiteral("amount"), 150000000}}});
    const QVariantMap staked = awaitTask(OperatorApiService().stake());
    EXPECT_FALSE(isFailure(staked)) << describe(staked);
    const QString txid = staked.value(QStringLiteral("txid")).toString();

    BridgeApiService bridge;
    STAKE_STATUS status = awaitTask(bridge.queryStake());
    EXPECT_EQ(toString(status), toString(STAKE_STATUS::STAKE_ING));
    for (int step = 0; step < 5 && status != STAKE_STATUS::STAKE_ED; ++step) {
        devnet->rpc(QStringLiteral("admin_advance"), QJsonArray{});
        status = awaitTask(bridge.queryStake());
    }
    EXPECT_EQ(toString(status), toString(STAKE_STATUS::STAKE_ED));
    return txid;
}

bool IntegrationTest::openHomeThroughRunScript() {
    auto told = std::make_shared<std::optional<bool>>();
    OpenHome::openHome([told](bool opened) { *told = opened; });
    scheduler.advance(2000);
    EXPECT_TRUE(waitUntil([this] { return portAccepts(operatorPort); }))
        << "the run script did not bring the daemon up";
    scheduler.advance(5000);
    EXPECT_TRUE(waitUntil([told] { return told->has_value(); }, 10000));
    return told->value_or(false);
}

QList<qint64> IntegrationTest::homeProcesses() const {
    return processesMatching({home()});
}

void IntegrationTest::killHomeProcesses() {
    for (qint64 pid : homeProcesses())
        killProcess(pid);
    EXPECT_TRUE(waitUntil([this] { return homeProcesses().isEmpty(); }, 5000));
    // The run-script watchers see their scripts end now, while the recorders are in place.
    settle(300);
}
