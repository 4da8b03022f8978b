// A daemon left running by an application that was killed (kill -9, a crash) holds the port
// and its binary. The next start ends it before installing, so the new daemon comes up and
// takes the keys. The first application is this executable run again as a child.
#include "integration_fixture.h"

#include "await_task.h"
#include "common/common_info_helper.h"
#include "common/open_home.h"
#include "common/result_map.h"
#include "network/apis/operator_api_service.h"
#include "server/asset_paths.h"
#include "server/binary_server.h"
#include "server/wallet_server.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>

#include <cstdio>

using namespace integration;

namespace {

constexpr char kHandedOver[] = "FIRST APPLICATION HANDED OVER";

TEST_F(IntegrationTest, ADaemonLeftByAKilledApplicationIsEndedAndReplacedAtTheNextStart) {
    ASSERT_NO_FATAL_FAILURE(startDevnet());
    // The first application: HOME, port and services come to it through the environment.
    QProcess first;
    first.setProcessChannelMode(QProcess::MergedChannels);
    first.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=LeftoverFirstRun.*"),
                 QStringLiteral("--gtest_also_run_disabled_tests")});
    QByteArray output;
    for (QDeadlineTimer deadline(60000); !deadline.hasExpired() &&
                                         first.state() != QProcess::NotRunning &&
                                         !output.contains(kHandedOver);) {
        first.waitForReadyRead(100);
        output += first.readAll();
    }
    ASSERT_TRUE(output.contains(kHandedOver)) << output.toStdString();
    const QList<qint64> old = processesMatching({installedFolder(), daemonFileName()});
    ASSERT_EQ(old.size(), 1);

    killProcess(first.processId()); // no chance to end its daemon
    first.waitForFinished(5000);
    settle(200);
    ASSERT_TRUE(portAccepts(operatorPort)) << "the old daemon did not outlive its application";

    // The next start.
    ASSERT_EQ(awaitTask(BinaryServer::instance().runScript()).value(QStringLiteral("status")),
              QVariant(true));
    deriveSessionKeys();
    EXPECT_TRUE(openHomeThroughRunScript());
    settle(300);
    for (const auto& entry : navigator.entries)
        EXPECT_NE(entry.route, QStringLiteral("errorLogs"))
            << entry.argument.toString().toStdString();
    const QList<qint64> now = processesMatching({installedFolder(), daemonFileName()});
    ASSERT_EQ(now.size(), 1);
    EXPECT_NE(now.first(), old.first());
    // The new daemon holds the keys.
    const QVariantMap stats = awaitTask(OperatorApiService().getProcessingStats());
    EXPECT_FALSE(isFailure(stats)) << describe(stats);
}

// Runs only as the child of the test above: install, start and hand over, then wait to be
// killed.
TEST(LeftoverFirstRun, DISABLED_InstallHandOverAndStay) {
    FakeScheduler scheduler;
    Scheduler::setInstance(&scheduler);
    AssetPaths::setOverride(assetFolder());
    ASSERT_EQ(awaitTask(BinaryServer::instance().runScript()).value(QStringLiteral("status")),
              QVariant(true));
    WalletServer::instance().addressWithMnemonic(QStringLiteral(
        "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon "
        "abandon about"));
    auto told = std::make_shared<std::optional<bool>>();
    OpenHome::openHome([told](bool opened) { *told = opened; });
    scheduler.advance(2000);
    const quint16 port = quint16(qEnvironmentVariableIntValue("OMBRIX_OPERATOR_PORT"));
    ASSERT_TRUE(waitUntil([port] { return portAccepts(port); }));
    scheduler.advance(5000);
    ASSERT_TRUE(waitUntil([told] { return told->has_value(); }));
    ASSERT_TRUE(told->value_or(false));
    std::printf("%s\n", kHandedOver);
    std::fflush(stdout);
    for (;;)
        settle(1000);
}

} // namespace
