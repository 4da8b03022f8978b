/*
 * Checks how the operator daemon is installed, configured and run, without starting a real
 * process. A scripted runner records each command and answers it with a result, an exception or a
 * held call that the test ends later. The tests then compare the recorded commands, the returned
 * map, the toasts and the screens pushed on the navigator. Asset folder and HOME are fixed before
 * each test, so the expected command lines can be written out in full.
 */
#include "common/common_info_helper.h"
#include "core_fixture.h"
#include "server/asset_paths.h"
#include "server/binary_server.h"

#include "await_task.h"
#include "scoped_env.h"

#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <functional>
#include <unistd.h>

namespace {

const QString marker = BinaryServer::successMarker;
// This user's processes whose command line starts with the installed daemon's path.
const QString kill =
    QString("pkill -9 -U %1 -f ^/home/op/operator_for_mac/ombrix-").arg(::getuid()) +
    QString("operator( |$)");

class BinaryServerTest : public CoreFixture {
protected:
    // The base fixture is set up first and torn down last. The commands expected below contain
    // both /assets and /home/op, so a change here must be made there too.
    void SetUp() override {
        CoreFixture::SetUp();
        AssetPaths::setOverride("/assets");
        qputenv("HOME", "/home/op");
    }
    void TearDown() override {
        qputenv("HOME", savedHome);
        CoreFixture::TearDown();
    }
    // Gives the chosen result to the setup script alone and a default result to every other
    // command. value(0) yields an empty string for a command without arguments, where at(0) would
    // fail.
    void answerSetup(ProcessResult setup) {
        processes.setScript(
            [setup](const ScriptedProcessRunner::Call& call) -> std::optional<ProcessResult> {
                if (call.arguments.value(0).endsWith("cp_operator.sh")) return setup;
                return ProcessResult{};
            });
    }
    QVariantMap runScript() { return awaitTask(BinaryServer::instance().runScript()); }

    // Read while the fixture object is built, which is before SetUp() replaces HOME; TearDown()
    // puts this value back.
    QByteArray savedHome = qgetenv("HOME");
};

TEST_F(BinaryServerTest, InstallRunsTheStepsInOrderAndJudgesByTheMarkerAlone) {
    struct Case {
        const char* name;
        ProcessResult setup;
        bool success;
    };
    // The exit code has no say: code 3 with the marker inside a line succeeds, while code 0
    // without the marker fails.
    const Case cases[] = {
        {"marker on its own line", {0, marker + "\n", ""}, true},
        {"marker inside a line, non-zero exit", {3, "...said " + marker + " twice", "warn"}, true},
        {"exit 0 without the marker", {0, "all fine", ""}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh runner drops the calls recorded for the previous case, so callTexts() holds one
        // installation only. It also drops the script, which is why answerSetup() must follow.
        processes = ScriptedProcessRunner();
        answerSetup(c.setup);
        toasts.events.clear();
        const QVariantMap result = runScript();
        EXPECT_EQ(result.value("status").toBool(), c.success);
        // A daemon left by an earlier run is ended before anything is copied.
        QStringList expected{kill, "cp -r /assets/operator_for_mac /home/op",
                             "chmod +x /assets/sh/cp_operator.sh",
                             "/bin/bash /assets/sh/cp_operator.sh"};
        // The database migration runs only after a successful setup, so a failed case ends with
        // cp_operator.sh.
        if (c.success) expected << "/bin/bash /assets/sh/migrate_db.sh";
        EXPECT_EQ(processes.callTexts(), expected);
        EXPECT_EQ(result.contains("error"), !c.success);
    }
}

TEST_F(BinaryServerTest, FailedSetupGivesTheExactErrorTextAndAnInfoToast) {
    answerSetup({1, "line one\nline two", "boom"});
    const QVariantMap result = runScript();
    // The returned text joins both output streams, with the line break inside the standard output
    // kept. The toast below carries the error stream alone.
    EXPECT_EQ(result.value("error").toString(), "out:line one\nline two\nerror:boom");
    EXPECT_EQ(toasts.events, QStringList{"info:shell error:boom"});
}

TEST_F(BinaryServerTest, ProgramThatCannotStartGivesTheCatchText) {
    processes.setScript(
        [](const ScriptedProcessRunner::Call& call) -> std::optional<ProcessResult> {
            // Stands for a shell that cannot be started at all, which reaches the caller as an
            // exception and not as an exit code. The commands before it still succeed, so the
            // failure comes from the setup step.
            if (call.program == "/bin/bash") throw ProcessStartError("no such program");
            return ProcessResult{};
        });
    const QVariantMap result = runScript();
    EXPECT_FALSE(result.value("status").toBool());
    EXPECT_EQ(result.value("error").toString(), "shell catch error:no such program");
    EXPECT_EQ(toasts.events, QStringList{"info:shell catch error:no such program"});
}

TEST_F(BinaryServerTest, WithoutHomeThePathsStartAtTheRoot) {
    qunsetenv("HOME");
    awaitTask(BinaryServer::instance().runScript());
    // Call 0 is pkill and call 1 is the copy. The arguments are compared as a list because an
    // empty destination would be hard to see in the joined text.
    EXPECT_EQ(processes.calls().at(1).arguments,
              (QStringList{"-r", "/assets/operator_for_mac", ""}));

    processes = ScriptedProcessRunner([](const auto&) { return ProcessResult{}; });
    awaitTask(BinaryServer::instance().runOperator());
    // The order matters: run.sh is made executable and the logs are closed to group and others
    // before the script starts. The capital X gives the execute bit to directories, and to files
    // that already have one, so plain log files do not become executable.
    EXPECT_EQ(processes.callTexts(),
              (QStringList{"chmod +x /operator_for_mac/run.sh",
                           "chmod -R u+rwX,go-rwx /operator_for_mac/.logs",
                           "chmod -R u+rwX,go-rwx /operator_for_mac/.logs/virad-operator",
                           "/bin/bash /operator_for_mac/run.sh"}));
}

TEST_F(BinaryServerTest, DaemonEndShowsTheErrorScreenUnlessALogoutKilledIt) {
    processes.setScript(
        [](const ScriptedProcessRunner::Call& call) -> std::optional<ProcessResult> {
            if (call.program == "/bin/bash")
                return std::nullopt; // the run script lives until we end it
            return ProcessResult{};
        });

    // The coroutine has to reach the held run script before it is awaited, since finishHeld() can
    // only end a call that has been made. Awaiting first would block, as nothing would end the
    // script.
    auto run = BinaryServer::instance().runOperator();
    processes.finishHeld({137, "out", "err"});
    awaitTask(std::move(run));
    ASSERT_EQ(navigator.entries.size(), 1u);
    EXPECT_EQ(navigator.entries[0].op, "push");
    EXPECT_EQ(navigator.entries[0].route, "errorLogs");
    // The screen gets the two streams joined by a slash: "out" and "err" become "out/err".
    EXPECT_EQ(navigator.entries[0].argument.toString(), "out/err");

    // Logout kills the daemon; its end stays quiet even after the login screen has opened.
    auto killed = BinaryServer::instance().runOperator();
    awaitTask(CommonInfoHelper::instance().logout());
    // The logged-out state is cleared before the held script ends. Looking at that state only when
    // the process ends would therefore not keep the error screen away; the run has to know that a
    // logout came during its life.
    CommonInfoHelper::instance().clearLoggedOut();
    processes.finishHeld({137, "", ""});
    awaitTask(std::move(killed));
    EXPECT_EQ(navigator.entries.size(), 1u);

    // A daemon started after that logout is watched again.
    auto later = BinaryServer::instance().runOperator();
    // An exit after the logout is over must be reported, so the silence belongs to the killed run
    // and does not carry over. With no error output the slash still stands, giving "crashed/".
    processes.finishHeld({1, "crashed", ""});
    awaitTask(std::move(later));
    ASSERT_EQ(navigator.entries.size(), 2u);
    EXPECT_EQ(navigator.entries[1].argument.toString(), "crashed/");
}

TEST_F(BinaryServerTest, ARunningScriptIsKnownAndKeepsOnlyTheEndOfItsOutput) {
    processes.setScript(
        [](const ScriptedProcessRunner::Call& call) -> std::optional<ProcessResult> {
            if (call.program == "/bin/bash") return std::nullopt;
            return ProcessResult{};
        });
    BinaryServer& server = BinaryServer::instance();
    EXPECT_FALSE(server.isOperatorRunning());
    auto run = server.runOperator();
    EXPECT_TRUE(server.isOperatorRunning());
    // The run script may live long and print without end, so only its last 64 * 1024 = 65536
    // characters or bytes of output are asked for. The short chmod commands pass 0.
    for (const auto& call : processes.calls())
        EXPECT_EQ(call.outputTail, call.program == "/bin/bash" ? 64 * 1024 : 0)
            << call.text().toStdString();
    processes.finishHeld({137, "", ""});
    awaitTask(std::move(run));
    // The running state must end with the script, here after exit code 137, and not stay set.
    EXPECT_FALSE(server.isOperatorRunning());
}

TEST_F(BinaryServerTest, AMissingPkillDoesNotStopTheInstallation) {
    processes.setScript(
        [](const ScriptedProcessRunner::Call& call) -> std::optional<ProcessResult> {
            // pkill runs first, to end an old daemon. Its failure to start is no reason to give
            // up: the copy and the setup script must still follow, and the marker decides as
            // usual.
            if (call.program == "pkill") throw ProcessStartError("pkill: not found");
            if (call.arguments.value(0).endsWith("cp_operator.sh"))
                return ProcessResult{0, BinaryServer::successMarker, ""};
            return ProcessResult{};
        });
    EXPECT_TRUE(runScript().value("status").toBool());
}

TEST_F(BinaryServerTest, RunScriptThatCannotStartReportsUnlessLoggedOut) {
    processes.setScript(
        [](const ScriptedProcessRunner::Call& call) -> std::optional<ProcessResult> {
            if (call.program == "/bin/bash") throw ProcessStartError("cannot run");
            return ProcessResult{};
        });
    awaitTask(BinaryServer::instance().runOperator());
    ASSERT_EQ(navigator.entries.size(), 1u);
    // No process ran, so there are no streams to join; the screen gets a fixed prefix and the text
    // of the exception.
    EXPECT_EQ(navigator.entries[0].argument.toString(), "error::::cannot run");

    // The same failure while logged out must not push a second screen, so the count stays at 1.
    CommonInfoHelper::instance().isLoggedOut = true;
    awaitTask(BinaryServer::instance().runOperator());
    EXPECT_EQ(navigator.entries.size(), 1u);
}

TEST_F(BinaryServerTest, TheRunScriptGetsTheServicesTheApplicationUses) {
    QTemporaryDir config;
    // Sends the user's INI files to a temporary folder, so the test neither reads nor overwrites
    // real settings. The path is global to the process, hence the reset at the end.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config.path());
    {
        // The inner block destroys this object before the operator runs, and its destructor writes
        // the values to disk for other QSettings objects to read.
        QSettings ini(QSettings::IniFormat, QSettings::UserScope, "ombrix", "ombrix");
        ini.setValue("bridge/url", "https://bridge.example/bridge");
        ini.setValue("bridge/token", "ini-token");
        ini.setValue("explorer/apiUrl", "https://explorer.example");
        ini.setValue("operator/port", 55123);
    }
    ScopedEnv env;
    // Variables set in the shell that runs the tests would win over the INI file and spoil the
    // first case.
    for (const char* name : {"OMBRIX_BRIDGE_URL", "OMBRIX_BRIDGE_TOKEN", "OMBRIX_EXPLORER_API_URL",
                             "OMBRIX_OPERATOR_PORT"})
        env.unset(name);
    struct Case {
        const char* name;
        std::function<void()> configure;
        QMap<QString, QString> expected;
    };
    // The order counts: the variables set by the second case stay set, so the case with the INI
    // file alone must come first. There the number 55123 must arrive as the text "55123".
    const Case cases[] = {
        {"the INI file alone",
         [] {},
         {{"OMBRIX_BRIDGE_URL", "https://bridge.example/bridge"},
          {"OMBRIX_BRIDGE_TOKEN", "ini-token"},
          {"OMBRIX_EXPLORER_API_URL", "https://explorer.example"},
          {"OMBRIX_OPERATOR_PORT", "55123"}}},
        {"the environment over the INI file",
         [&env] {
             env.set("OMBRIX_BRIDGE_URL", "http://127.0.0.1:9/bridge");
             env.set("OMBRIX_BRIDGE_TOKEN", "env-token");
             env.set("OMBRIX_EXPLORER_API_URL", "http://127.0.0.1:9");
             env.set("OMBRIX_OPERATOR_PORT", "40000");
         },
         {{"OMBRIX_BRIDGE_URL", "http://127.0.0.1:9/bridge"},
          {"OMBRIX_BRIDGE_TOKEN", "env-token"},
          {"OMBRIX_EXPLORER_API_URL", "http://127.0.0.1:9"},
          {"OMBRIX_OPERATOR_PORT", "40000"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.configure();
        processes = ScriptedProcessRunner([](const auto&) { return ProcessResult{}; });
        awaitTask(BinaryServer::instance().runOperator());
        // The run script is the last command, after the chmod calls; only its environment is
        // checked against the expected map.
        const auto& run = processes.calls().back();
        ASSERT_EQ(run.text(), "/bin/bash /home/op/operator_for_mac/run.sh");
        EXPECT_EQ(run.environment, c.expected);
        // Nothing of the configuration reaches a command line.
        for (const auto& call : processes.calls())
            EXPECT_FALSE(call.text().contains("token")) << call.text().toStdString();
    }
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                       QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
}

// Both folders are derived from the executable's path: on Linux from bin to the neighbouring
// share, in a Mac bundle from MacOS to Frameworks. The results end in a slash.
TEST(AssetPaths, LinuxAndMacLayouts) {
    EXPECT_EQ(AssetPaths::linuxAssetFolder("/opt/ombrix/bin/ombrix"),
              "/opt/ombrix/share/ombrix/assets/");
    EXPECT_EQ(AssetPaths::macBundleAssetFolder("/Applications/Ombrix.app/Contents/MacOS/Ombrix",
                                               "assets"),
              "/Applications/Ombrix.app/Contents/Frameworks/App.framework/Resources/assets/");
}

} // namespace
