/*
 * Builds one test's surroundings in the order they depend on each other: folders and environment,
 * then the devnet, then the application driver, which opens no window until start(). fundMain()
 * and stakeAtBridge() send the addresses that seedStoredSession() leaves in the members, so
 * seeding comes first. Environment, session and HTTP state belong to the whole process, so
 * TearDown() puts them back for the next test.
 */
#include "acceptance_fixture.h"

#include "stored_session.h"

#include "common/common_info_helper.h"
#include "common/navigator.h"
#include "network/http/http_util.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

using namespace integration;

namespace {
// Five minutes, well above the summed limits of the waits in startIntoHome(): 15 s for the
// welcome, 60 s for set-up, 75 s in throughOpenHome() and 15 s for the home route, 165 s in all.
constexpr int watchdogMs = 300000;
}

void AcceptanceFixture::SetUp() {
    ASSERT_TRUE(m_root.isValid());
    ASSERT_TRUE(QDir().mkpath(home()));
    ASSERT_TRUE(QDir().mkpath(settingsFolder()));
    setEnv("HOME", home());
    setEnv("XDG_CONFIG_HOME", settingsFolder());
    m_operatorPort = freePort();
    ASSERT_NE(m_operatorPort, 0);
    setEnv("OMBRIX_OPERATOR_PORT", QString::number(m_operatorPort));
    setEnv("OMBRIX_BRIDGE_TOKEN", bridgeToken);
    setEnv("OMBRIX_HTTP_CONNECT_TIMEOUT_MS", QStringLiteral("1500"));
    setEnv("OMBRIX_HTTP_RECEIVE_TIMEOUT_MS", QStringLiteral("1500"));
    // A task takes ten steps of 0.2 s: running, pausing and draining take seconds, and a
    // task stays in hand long enough to be seen.
    setEnv("OMBRIX_OPERATOR_PACE", QStringLiteral("0.2"));
    setEnv("OMBRIX_OPERATOR_STEPS", QStringLiteral("10"));

    // The timer fires only while the event loop runs. It does not stop the test: it records a
    // failure and kills the child processes. It starts before the devnet exists, hence the null
    // check.
    m_watchdog.setSingleShot(true);
    m_watchdog.callOnTimeout([this] {
        ADD_FAILURE() << "watchdog: the test ran longer than " << watchdogMs << " ms";
        endHomeProcesses();
        if (devnet) killProcess(devnet->pid());
    });
    m_watchdog.start(watchdogMs);

    devnet = std::make_unique<Devnet>(bridgeToken, 0, devnetRequestLog());
    ASSERT_TRUE(devnet->started()) << devnet->output().toStdString();
    invitation = devnet->invitation();
    pointServicesAt(m_env, devnet->baseUrl());
    app = std::make_unique<AppDriver>(AppDriver::Options{});
}

// Also runs after a failed assertion in SetUp(), so devnet and app may still be null. The
// application closes before its processes are killed, so that it cannot start another one in
// between.
void AcceptanceFixture::TearDown() {
    m_watchdog.stop();
    app.reset();
    endHomeProcesses();
    if (!operatorUuid.isEmpty()) StoredSession::erase(operatorUuid);
    devnet.reset();
    m_env.restore();
    HttpUtil::resetForTests();
    CommonInfoHelper::instance() = CommonInfoHelper();
}

void AcceptanceFixture::seedStoredSession() {
    deriveSessionKeys();
    const QVariantMap registered = registerOperator(invitation);
    // Set before the assertions, so that TearDown() erases the stored session even when a later
    // step fails.
    operatorUuid = CommonInfoHelper::instance().operatorUuid;
    ASSERT_FALSE(operatorUuid.isEmpty()) << describe(registered);
    ASSERT_TRUE(StoredSession::save());
    stored = StoredSession::read();
    const CommonInfoHelper& session = CommonInfoHelper::instance();
    mainAddress = session.mainAddress;
    depositAddress = session.depositAddress;
    withdrawAddress = session.withdrawAddress;
    // The process-wide session is emptied again, so that the application has to find the operator
    // in the store.
    CommonInfoHelper::instance() = CommonInfoHelper();
}

void AcceptanceFixture::fundMain(qint64 satoshis) {
    devnet->rpc(QStringLiteral("admin_fund"),
                QJsonArray{QJsonObject{{QStringLiteral("address"), mainAddress},
                                       {QStringLiteral("amount"), satoshis}}});
}

void AcceptanceFixture::stakeAtBridge() {
    devnet->rpc(QStringLiteral("bridge_operatorStake"),
                QJsonArray{QJsonObject{{QStringLiteral("operator_addr"), mainAddress},
                                       {QStringLiteral("pegin_address"), depositAddress},
                                       {QStringLiteral("pegout_address"), withdrawAddress}}});
    advanceBridge(3);
}

void AcceptanceFixture::advanceBridge(int steps) {
    for (int i = 0; i < steps; ++i)
        devnet->rpc(QStringLiteral("admin_advance"), QJsonArray());
}

// Toasts are kept as "kind:text", so the part "error:" matches any error toast. One shown earlier
// since start() counts too, and waitForToast() then returns at once.
bool AcceptanceFixture::sawToast(const QString& part) const {
    const QStringList& toasts = app->toasts();
    return std::any_of(toasts.begin(), toasts.end(),
                       [&](const QString& toast) { return toast.contains(part); });
}

bool AcceptanceFixture::waitForToast(const QString& part, int timeoutMs) {
    return app->waitUntil([&] { return sawToast(part); }, timeoutMs);
}

bool AcceptanceFixture::sawErrorScreen() const {
    return app->visited().contains(Routes::errorLogs);
}

void AcceptanceFixture::startIntoHome() {
    app->start();
    ASSERT_TRUE(throughSetUp()) << app->routes().join(',').toStdString();
    // A failed set-up can still pass the line above, as finishSetUp() only waits for its end; it
    // then fails here, with the toasts printed.
    ASSERT_TRUE(app->throughOpenHome()) << app->toasts().join('\n').toStdString();
    ASSERT_TRUE(app->waitUntil([&] { return app->topRoute() == Routes::home; }, 15000))
        << app->routes().join(',').toStdString() << "\n"
        << app->toasts().join('\n').toStdString();
}

QString AcceptanceFixture::daemonLog() const {
    QFile file(installedFolder() + QStringLiteral("/.logs/virad-operator/operator.log"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A script may start another process after the list was read, so each round reads it anew. Fifty
// rounds 100 ms apart give up after about 5 s.
void AcceptanceFixture::endHomeProcesses() {
    for (int round = 0; round < 50; ++round) {
        const QList<qint64> pids = processesMatching({home()});
        if (pids.isEmpty()) return;
        for (qint64 pid : pids)
            killProcess(pid);
        settle(100);
    }
}
