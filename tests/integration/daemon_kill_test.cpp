// The daemon's kill (logout, quit, the start of an installation) ends this user's installed
// daemon and nothing else: not a build or an editor whose command line names the daemon, not
// another installation's daemon, not another user's process with the very same command line.
// Real processes stand in for each: cat waiting on its input, with the command line of what it
// stands for.
#include "integration_harness.h"

#include "await_task.h"
#include "scoped_env.h"
#include "server/binary_server.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>
#include <unistd.h>

using namespace integration;

namespace {

struct StandIn {
    const char* name;
    QString commandLine;
    bool otherUser;
    bool ends;
};

// A process whose command line is exactly commandLine; it waits until it is ended.
std::unique_ptr<QProcess> startStandIn(const StandIn& standIn) {
    auto process = std::make_unique<QProcess>();
    const QStringList sleeper{QStringLiteral("/bin/bash"), QStringLiteral("-c"),
                              QStringLiteral("exec -a \"$0\" cat"), standIn.commandLine};
    if (standIn.otherUser)
        process->start(QStringLiteral("setpriv"),
                       QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                   QStringLiteral("--clear-groups")} +
                           sleeper);
    else
        process->start(sleeper.first(), sleeper.mid(1));
    return process;
}

// Whether a process is gone, ending, or has a SIGKILL pending (from /proc/<pid>/status).
bool hitByAKill(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return true;
    const quint64 sigkill = quint64(1) << (SIGKILL - 1);
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("State:") && (line.contains("zombie") || line.contains("dead")))
            return true;
        if (line.startsWith("SigPnd:") || line.startsWith("ShdPnd:")) {
            if (line.mid(7).trimmed().toULongLong(nullptr, 16) & sigkill) return true;
        }
    }
    return false;
}

TEST(DaemonKill, EndsOnlyThisUsersInstalledDaemon) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // A dot in the home: the kill takes the path literally, not as a pattern.
    const QString home = root.path() + QStringLiteral("/op.home");
    ASSERT_TRUE(QDir().mkpath(home));
    ScopedEnv env;
    env.set("HOME", home);
    const QString installed = home + QStringLiteral("/operator_for_mac");
    const QString daemon = installed + QLatin1Char('/') + daemonFileName();
    ASSERT_EQ(BinaryServer::daemonExecutable(), daemon);

    std::vector<StandIn> standIns = {
        {"this user's installed daemon", daemon + QStringLiteral(" --home ") + installed, false,
         true},
        {"an editor on the daemon's file", QStringLiteral("less ") + daemon, false, false},
        {"a build that names the daemon",
         QStringLiteral("cc -o ") + home + QStringLiteral("/build/daemon/CMakeFiles/") +
             daemonFileName() + QStringLiteral(".dir/main.cpp.o"),
         false, false},
        {"a file whose name starts like the daemon's", daemon + QStringLiteral(".old"), false,
         false},
        {"another installation's daemon",
         root.path() + QStringLiteral("/opXhome/operator_for_mac/") + daemonFileName(), false,
         false},
    };
    // Only root can start a process of another user.
    if (::getuid() == 0)
        standIns.push_back({"another user's daemon, the same command line", daemon, true, false});

    const std::pair<const char*, std::function<void()>> kills[] = {
        {"logout and installation", [] { awaitTask(BinaryServer::instance().runKillOperator()); }},
    };
    for (const auto& [killName, kill] : kills) {
        SCOPED_TRACE(killName);
        std::vector<std::unique_ptr<QProcess>> processes;
        for (const StandIn& standIn : standIns) {
            processes.push_back(startStandIn(standIn));
            ASSERT_TRUE(processes.back()->waitForStarted()) << standIn.name;
        }
        // Every stand-in has become its cat, with the command line it stands for.
        for (std::size_t i = 0; i < standIns.size(); ++i)
            ASSERT_TRUE(waitUntil(
                [&] { return commandLine(processes[i]->processId()) == standIns[i].commandLine; },
                5000))
                << standIns[i].name;

        kill();
        for (std::size_t i = 0; i < standIns.size(); ++i) {
            if (standIns[i].ends) {
                EXPECT_TRUE(processes[i]->state() == QProcess::NotRunning ||
                            processes[i]->waitForFinished(5000))
                    << standIns[i].name;
            }
        }
        // The kill has returned: a SIGKILL it sent is pending or being carried out by now.
        for (std::size_t i = 0; i < standIns.size(); ++i) {
            if (!standIns[i].ends) {
                EXPECT_FALSE(hitByAKill(processes[i]->processId())) << standIns[i].name;
            }
            processes[i]->kill();
            processes[i]->waitForFinished(5000);
        }
    }
}

} // namespace
