/*
 * Installs the operator daemon under the home folder, runs it through its script and kills it, all
 * as child processes awaited by coroutines. A run records the logout epoch it started in, and a
 * kill in flight is counted. From these and the session's logout state the code tells whether this
 * session's daemon runs and whether an earlier session is still ending. A start that must not meet
 * an old daemon awaits afterLogout, which processesChanged wakes to look again. The shared members
 * have no lock, so calls belong on one thread.
 */
#include "server/binary_server.h"

#include "common/common_info_helper.h"
#include "common/display_text.h"
#include "common/navigator.h"
#include "common/operator_health.h"
#include "common/toast.h"
#include "platform/logging.h"
#include "platform/process_runner.h"
#include "platform/scheduler.h"
#include "platform/settings.h"
#include "server/asset_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <algorithm>
#include <exception>
#include <memory>
#include <unistd.h>
#include <utility>

namespace {

const QString bash = QString("/bin/bash");

QString home() {
    return qEnvironmentVariable("HOME");
}

// The paths are built anew with each object, so they follow the value HOME has at that moment.
struct InstalledPaths {
    QString runScript = home() + QString("/operator_for_mac/run.sh");
    QString logFolder = home() + QString("/operator_for_mac/.logs");
    QString daemonLogFolder = home() + QString("/operator_for_mac/.logs/virad-operator");
};

// Argument lists are built outside the coroutines: GCC 12 rejects braced lists in co_await.
QStringList copyArguments(const QString& daemonFolder) {
    // The source has no trailing slash, so cp -r creates or fills operator_for_mac inside the home
    // folder, where InstalledPaths and daemonExecutable look for it.
    return {"-r", daemonFolder, home()};
}
QStringList makeExecutable(const QString& path) {
    return {"+x", path};
}
// The owner gets full access to the log folders; others get none (a world-writable log
// folder would let any local user plant links that the daemon then writes through).
QStringList openToOwner(const QString& path) {
    // The capital X gives execute permission to folders, and to files that already have it, so
    // plain log files do not become executable.
    return {"-R", "u+rwX,go-rwx", path};
}
// Only this user's processes whose command line starts with the installed daemon's path (as
// run.sh starts it): never a build, an editor or another user's daemon that merely names it.
QStringList killArguments() {
    // With -f the pattern is matched against the whole command line. The "^" ties it to the start,
    // and "( |$)" demands a space or the end after the path, so ".../ombrix-operator --port 1"
    // matches but ".../ombrix-operator-old" does not. The path is escaped first because HOME may
    // hold characters that mean something in a regular expression.
    return {"-9", "-U", QString::number(::getuid()), "-f",
            "^" + BinaryServer::extendedRegexLiteral(BinaryServer::daemonExecutable()) + "( |$)"};
}

// The daemon talks to the services the application is configured for, INI file or
// environment alike; the token travels in the environment, never on a command line.
ProcessOptions runScriptOptions() {
    ProcessOptions options;
    options.outputTail = BinaryServer::outputTail;
    options.ownSession = true;
    options.environment = {
        {"OMBRIX_BRIDGE_URL", AppSettings::bridgeUrl().toString()},
        {"OMBRIX_BRIDGE_TOKEN", AppSettings::bridgeToken()},
        {"OMBRIX_EXPLORER_API_URL", AppSettings::explorerApiUrl().toString()},
        {"OMBRIX_OPERATOR_PORT", QString::number(AppSettings::operatorPort())},
    };
    return options;
}

// "error" is present only when status is false, so readers must look at status first.
QVariantMap scriptResult(bool status, const QString& error = {}) {
    QVariantMap result{{"status", status}};
    if (!status) result.insert("error", error);
    return result;
}

void showErrorScreen(const QString& text) {
    if (Navigator* navigator = navigatorKey.currentState())
        navigator->pushNamed(Routes::errorLogs, text);
}

} // namespace

BinaryServer& BinaryServer::instance() {
    static BinaryServer server;
    return server;
}

QString BinaryServer::daemonLogPath() {
    return InstalledPaths().daemonLogFolder + QString("/operator.log");
}

QString BinaryServer::daemonExecutable() {
    // run.sh names the daemon by its folder as bash's pwd gives it: no "//", "." or "..".
    return QDir::cleanPath(home() + QString("/operator_for_mac/ombrix-operator"));
}

QString BinaryServer::extendedRegexLiteral(const QString& text) {
    // Each character with a meaning in the expression gets a backslash: "/home/a.b" becomes
    // "/home/a\.b", so the dot no longer matches any character. The reserve covers the worst case,
    // where every character is escaped.
    static const QString special = QString("\\.[]{}()*+?^$|");
    QString escaped;
    escaped.reserve(text.size() * 2);
    for (const QChar c : text) {
        if (special.contains(c)) escaped += QLatin1Char('\\');
        escaped += c;
    }
    return escaped;
}

QCoro::Task<QVariantMap> BinaryServer::runScript() {
    // The steps depend on each other: the old daemon goes first, then the files are copied, then
    // the copied installation is set up, and the migration runs only after a set-up that reported
    // success. An exception from any step becomes a result with status false, so the caller has
    // one form of failure to handle.
    try {
        const QString assets = AssetPaths::assetFolder();
        const QStringList copyArgs = copyArguments(assets + QString("operator_for_mac"));
        const QString setupScript = assets + QString("sh/cp_operator.sh");
        const QString migrateScript = assets + QString("sh/migrate_db.sh");
        ProcessRunner& runner = ProcessRunner::instance();

        // A daemon left running by a run that did not quit holds the port and its binary.
        co_await runKillOperator();
        const ProcessResult copy = co_await runner.run(QString("cp"), copyArgs);
        qCInfo(lcProcess).noquote()
            << (copy.exitCode == 0 ? ">>>>>>>copy Success" : ">>>>>>>copy fail");

        co_await runner.run(QString("chmod"), makeExecutable(setupScript));
        const ProcessResult setup = co_await runner.run(bash, QStringList(setupScript));
        qCInfo(lcProcess).noquote() << "脚本输出: " + setup.standardOutput;
        qCInfo(lcProcess).noquote() << "脚本错误: " + setup.standardError;
        qCInfo(lcProcess).noquote() << "退出码: " + QString::number(setup.exitCode);

        // The marker in the standard output decides success; the exit code is only logged. The
        // set-up script and successMarker must therefore change together.
        if (setup.standardOutput.contains(successMarker)) {
            co_await runner.run(bash, QStringList(migrateScript));
            co_return scriptResult(true);
        }
        // The toast shows an excerpt, while the returned map carries both streams in full.
        Toast::showInfo(QString("shell error:") + DisplayText::peerExcerpt(setup.standardError));
        co_return scriptResult(false, QString("out:") + setup.standardOutput + QString("\nerror:") +
                                          setup.standardError);
    } catch (const std::exception& e) {
        const QString text = QString::fromUtf8(e.what());
        Toast::showInfo(QString("shell catch error:") + DisplayText::peerExcerpt(text));
        qCWarning(lcProcess).noquote() << "执行脚本时出错: " + text;
        co_return scriptResult(false, QString("shell catch error:") + text);
    }
}

QCoro::Task<> BinaryServer::runOperator() {
    CommonInfoHelper& session = CommonInfoHelper::instance();
    // An end after a logout that happened while this run was alive is the expected kill.
    const quint64 epoch = session.logoutEpoch();
    // forgetRunScripts raises the generation, so a run that started before it finds a different
    // number here later and keeps quiet about its end.
    const quint64 generation = m_watchGeneration;
    auto watched = [this, generation] { return m_watchGeneration == generation; };
    // This is evaluated when the run ends, not when it starts. An end is unexpected only if the
    // run is still watched, the session is not logged out and no logout has moved the epoch since;
    // for example, a run begun in epoch 3 that ends in epoch 4 raises no error screen.
    auto unexpected = [&session, epoch, watched] {
        return watched() && !session.isLoggedOut && session.logoutEpoch() == epoch;
    };
    // Keeps the run listed for exactly as long as the coroutine lives, whichever way it leaves. It
    // is listed before the first co_await, so isOperatorRunning already counts it while the
    // permissions are being set.
    struct Running {
        BinaryServer& server;
        quint64 epoch;
        quint64 generation;
        Running(BinaryServer& s, quint64 e, quint64 g) : server(s), epoch(e), generation(g) {
            server.m_scriptEpochs.append(epoch);
            server.processesChanged();
        }
        ~Running() {
            // After forgetRunScripts the list holds only newer runs. One of them may have the same
            // epoch, and removing that entry would make a living daemon look ended.
            if (server.m_watchGeneration != generation) return;
            server.m_scriptEpochs.removeOne(epoch);
            server.processesChanged();
        }
    } running(*this, epoch, generation);
    try {
        const InstalledPaths paths;
        ProcessRunner& runner = ProcessRunner::instance();
        co_await runner.run(QString("chmod"), makeExecutable(paths.runScript));
        co_await runner.run(QString("chmod"), openToOwner(paths.logFolder));
        co_await runner.run(QString("chmod"), openToOwner(paths.daemonLogFolder));
        // The daemon logs every request: keep only the end for the error screen.
        OperatorHealth::instance().daemonStarted();
        // Suspends until the script ends. What follows treats that as the daemon's end whatever
        // the exit code, so even a clean exit brings up the error screen when no logout explains
        // it.
        const ProcessResult run =
            co_await runner.run(bash, QStringList(paths.runScript), runScriptOptions());
        // State may have changed during the wait. A forgotten run must not report to
        // OperatorHealth, where it could mark the daemon of a newer run as ended.
        if (!watched()) co_return;
        OperatorHealth::instance().daemonEnded(unexpected());
        if (unexpected())
            showErrorScreen(run.standardOutput + QLatin1Char('/') + run.standardError);
        qCInfo(lcProcess).noquote() << "runOperator脚本输出: " + run.standardOutput;
        qCInfo(lcProcess).noquote() << "runOperator脚本错误: " + run.standardError;
        qCInfo(lcProcess).noquote() << "runOperator退出码: " + QString::number(run.exitCode);
    } catch (const std::exception& e) {
        const QString text = QString::fromUtf8(e.what());
        if (!watched()) co_return;
        if (unexpected()) showErrorScreen(QString("error::::") + text);
        OperatorHealth::instance().daemonEnded(unexpected());
        qCWarning(lcProcess).noquote() << "runOperator执行脚本时出错: " + text;
    }
}

void BinaryServer::forgetRunScripts() {
    // The generation must move together with the clearing of the list: it stops the old Running
    // objects from removing entries that later runs add.
    ++m_watchGeneration;
    m_scriptEpochs.clear();
    processesChanged();
}

bool BinaryServer::isOperatorRunning() const {
    // Only runs of the current epoch count. A script started in epoch 3 that still runs in epoch 4
    // is not this session's daemon; previousSessionEnding reports it instead.
    return m_scriptEpochs.contains(CommonInfoHelper::instance().logoutEpoch());
}

bool BinaryServer::previousSessionEnding() const {
    const CommonInfoHelper& session = CommonInfoHelper::instance();
    const quint64 epoch = session.logoutEpoch();
    // Any one of the three is enough: the logout itself, a kill in flight, or a run script from an
    // earlier epoch. A script of the current epoch does not count, so a second start is not held
    // up by this session's own daemon.
    return session.isLoggingOut() || m_killsRunning > 0 ||
           std::any_of(m_scriptEpochs.cbegin(), m_scriptEpochs.cend(),
                       [epoch](quint64 started) { return started < epoch; });
}

// Suspends until the next processesChanged.
struct BinaryServer::NextChange {
    // It never reports itself ready and carries no result, so whoever awaits it must check its own
    // condition again after waking, as the loop in afterLogout does.
    BinaryServer& server;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting) { server.m_waiting.push_back(waiting); }
    void await_resume() const noexcept {}
};

// The list is emptied before the waiters are queued, so each handle is resumed once. A waiter
// whose condition still holds registers again through a new NextChange and waits for the following
// change.
void BinaryServer::processesChanged() {
    // Changes come from inside ending coroutines and process signals; resuming a waiter there
    // would run the next daemon's start inside the old one's teardown.
    for (std::coroutine_handle<> waiting : std::exchange(m_waiting, {}))
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [waiting] { waiting.resume(); }, Qt::QueuedConnection);
}

QCoro::Task<> BinaryServer::afterLogout() {
    // The flag is shared with the timer's callback, so it stays valid for the callback
    // independently of this coroutine's frame.
    auto expired = std::make_shared<bool>(false);
    // The callback must call processesChanged as well as set the flag: if no process started or
    // ended, nothing else would wake the loop and the limit would pass unnoticed.
    const std::shared_ptr<ScheduledTimer> deadline =
        Scheduler::instance().singleShot(logoutWaitMs, nullptr, [this, expired] {
            *expired = true;
            processesChanged();
        });
    // The state is checked before the deadline, so a logout that ended just as the time ran out
    // leaves the loop without the warning.
    while (previousSessionEnding()) {
        if (*expired) {
            qCWarning(lcProcess).noquote()
                << QString("daemon start waited %1 ms for the logout's end; it goes on")
                       .arg(logoutWaitMs);
            break;
        }
        const quint64 epoch = CommonInfoHelper::instance().logoutEpoch();
        qCInfo(lcProcess).noquote()
            << QString("daemon start waits for the logout: logging out %1, kills %2, run "
                       "scripts of before %3")
                   .arg(CommonInfoHelper::instance().isLoggingOut())
                   .arg(m_killsRunning)
                   .arg(std::count_if(m_scriptEpochs.cbegin(), m_scriptEpochs.cend(),
                                      [epoch](quint64 started) { return started < epoch; }));
        co_await NextChange{*this};
    }
    // Without the cancel, a wait that ended early would leave a timer behind that wakes later
    // waiters for nothing.
    deadline->cancel();
}

QCoro::Task<> BinaryServer::runKillOperator() {
    // A count rather than a flag, because the kill of a logout and the one at the start of
    // runScript can overlap; the state is clear only when the last has ended. The destructor also
    // lowers it after an exception.
    struct Killing {
        BinaryServer& server;
        explicit Killing(BinaryServer& s) : server(s) {
            ++server.m_killsRunning;
            server.processesChanged();
        }
        ~Killing() {
            --server.m_killsRunning;
            server.processesChanged();
        }
    } killing(*this);
    // A failure is logged and goes no further, so runScript carries on with the installation. The
    // exit code is not looked at, since finding no daemon to kill is an ordinary outcome.
    try {
        co_await ProcessRunner::instance().run(QString("pkill"), killArguments());
    } catch (const std::exception& e) {
        qCWarning(lcProcess).noquote() << "runKillOperator: " + QString::fromUtf8(e.what());
    }
}
