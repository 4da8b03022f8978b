// The end of the daemon as the application sees it: killed from outside it brings the error
// screen with the run script's output; killed by a logout it does not. The logout runs the
// real kill of this home's daemon.
#include "integration_fixture.h"

#include "await_task.h"
#include "common/common_info_helper.h"
#include "server/binary_server.h"

#include <QFile>

using namespace integration;

namespace {

class DaemonEndTest : public IntegrationTest {
protected:
    void SetUp() override {
        IntegrationTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(startDevnet());
        ASSERT_EQ(awaitTask(BinaryServer::instance().runScript()).value(QStringLiteral("status")),
                  QVariant(true));
        deriveSessionKeys();
        ASSERT_TRUE(openHomeThroughRunScript());
        navigator.entries.clear();
    }

    QList<qint64> daemons() const {
        return processesMatching({installedFolder(), daemonFileName()});
    }
    QList<qint64> runScripts() const {
        return processesMatching({installedFolder() + QStringLiteral("/run.sh")});
    }
    // Gone and reaped: the application's watcher has seen the run script end.
    static bool reaped(qint64 pid) { return !QFile::exists(QStringLiteral("/proc/%1").arg(pid)); }
};

} // namespace

TEST_F(DaemonEndTest, KilledFromOutsideItBringsTheErrorScreenWithTheRunScriptsOutput) {
    const QList<qint64> running = daemons();
    ASSERT_EQ(running.size(), 1);
    killProcess(running.first());

    ASSERT_TRUE(waitUntil([this] { return !navigator.entries.empty(); }, 10000));
    ASSERT_EQ(navigator.entries.size(), 1u);
    EXPECT_EQ(navigator.entries[0].op, QStringLiteral("push"));
    EXPECT_EQ(navigator.entries[0].route, QStringLiteral("errorLogs"));
    // Standard output, "/", standard error; the daemon wrote the same lines to its log.
    const QString shown = navigator.entries[0].argument.toString();
    QFile log(installedFolder() + QStringLiteral("/.logs/virad-operator/operator.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString logged = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(logged.contains(QStringLiteral("OPERATOR DAEMON LISTENING %1").arg(operatorPort)))
        << logged.toStdString();
    EXPECT_TRUE(shown.startsWith(logged + QLatin1Char('/'))) << shown.toStdString();
}

TEST_F(DaemonEndTest, LogoutKillsTheDaemonWithoutAnErrorScreen) {
    const QList<qint64> scripts = runScripts();
    ASSERT_EQ(scripts.size(), 1);
    ASSERT_EQ(daemons().size(), 1);

    awaitTask(CommonInfoHelper::instance().logout());
    ASSERT_TRUE(waitUntil([&] { return reaped(scripts.first()); }, 10000))
        << "the logout's kill did not end the daemon";
    settle(300);
    EXPECT_TRUE(daemons().isEmpty());
    EXPECT_FALSE(portAccepts(operatorPort));
    EXPECT_TRUE(navigator.entries.empty())
        << navigator.entries[0].argument.toString().toStdString();
}
