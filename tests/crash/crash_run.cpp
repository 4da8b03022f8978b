#include "crash_run.h"

#include "child_app.h"
#include "devnet_peer.h"
#include "kill_timer.h"
#include "lifecycle_walk.h"
#include "own_processes.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTcpServer>
#include <QThread>

#include <csignal>
#include <cstdio>

namespace {

const QString bridgeToken = QStringLiteral("crash-run-bridge-token-5d1c");
const char* targetNames[] = {"app", "daemon", "both"};

void print(const QString& line) {
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

quint16 freePort() {
    QTcpServer server;
    return server.listen(QHostAddress::LocalHost, 0) ? server.serverPort() : 0;
}

int faultMarks(const QString& home, const QString& point) {
    QFile log(home + QStringLiteral("/operator_for_mac/.logs/virad-operator/operator.log"));
    if (!log.open(QIODevice::ReadOnly)) return 0;
    return int(log.readAll().count(("fault: the daemon ends at " + point).toUtf8()));
}

} // namespace

CrashRun::CrashRun(Options options)
    : m_options(std::move(options)), m_random(m_options.seed),
      m_home(m_options.folder + QStringLiteral("/home")) {}

CrashRun::~CrashRun() {
    stopApp();
}

void CrashRun::endDaemons() {
    // A quit may leave the daemon running by design; the run's own ends with the run.
    for (qint64 pid : OwnProcesses(m_home).daemons())
        ::kill(pid_t(pid), SIGKILL);
}

QProcessEnvironment CrashRun::appEnvironment(const QString& faults) const {
    QProcessEnvironment env = m_devnet->applicationEnvironment(
        m_home, m_options.folder + QStringLiteral("/config"), m_operatorPort);
    if (faults.isEmpty())
        env.remove(QStringLiteral("OMBRIX_OPERATOR_FAULTS"));
    else
        env.insert(QStringLiteral("OMBRIX_OPERATOR_FAULTS"), faults);
    return env;
}

bool CrashRun::startApp(const QString& faults) {
    m_app = std::make_unique<ChildApp>(QStringList(), appEnvironment(faults),
                                       qEnvironmentVariable("OMBRIX_CRASH_APP_LAUNCHER"));
    m_walk->attach(m_app.get());
    return m_app->isRunning();
}

void CrashRun::stopApp() {
    if (m_walk) m_walk->attach(nullptr);
    // Its input closed, a live application quits as it does at the end of a session.
    m_app.reset();
}

void CrashRun::note(int round, const QString& invariant, const QString& detail) {
    const QString line = QStringLiteral("round %1 (seed %2): %3: %4")
                             .arg(round)
                             .arg(m_options.seed)
                             .arg(invariant, detail);
    m_findings << line;
    print(QStringLiteral("  FAILED ") + line);
    saveAppLog(round);
}

void CrashRun::saveAppLog(int round) {
    if (!m_app) return;
    QFile file(m_options.folder + QStringLiteral("/round-%1-application.log").arg(round));
    if (file.open(QIODevice::WriteOnly | QIODevice::Append)) file.write(m_app->log().toUtf8());
}

int CrashRun::run() {
    m_clock.start();
    QDir(m_options.folder).removeRecursively();
    for (const char* sub : {"home", "config"})
        QDir().mkpath(m_options.folder + QLatin1Char('/') + QLatin1String(sub));
    m_operatorPort = freePort();
    m_devnet = std::make_unique<DevnetPeer>(bridgeToken, m_options.folder);
    if (!m_devnet->started()) {
        print(QStringLiteral("crash run: the devnet did not start: ") + m_devnet->output());
        return 1;
    }
    m_walk = std::make_unique<LifecycleWalk>(*m_devnet, m_place, m_random);
    m_check = std::make_unique<InvariantCheck>(m_home, m_operatorPort, *m_devnet);
    print(QStringLiteral("crash run: seed %1, %2 rounds, folder %3")
              .arg(m_options.seed)
              .arg(m_options.rounds)
              .arg(m_options.folder));

    for (int number = 1; number <= m_options.rounds; ++number) {
        round(number);
        m_roundsRun = number;
    }
    // The last kill's start and checks.
    if (!m_app) {
        startApp({});
        if (!m_walk->bringUp())
            note(m_options.rounds, QStringLiteral("start screen"), m_walk->problem());
        else
            for (const auto& finding : m_check->afterStart(*m_app, *m_walk))
                note(m_options.rounds, finding.invariant, finding.detail);
    }
    stopApp();
    endDaemons();
    report();
    return int(m_findings.size());
}

void CrashRun::round(int number) {
    Target target = Target(m_random.bounded(int(Targets)));
    // Half the kills land at any moment of the first steps, half are aimed at a place (the
    // hand-over, a stake, a task, a logout, ...) and land within a moment of entering it.
    static const CrashPlace aims[] = {
        CrashPlace::StartUp,      CrashPlace::KeyHandOver,     CrashPlace::CreateWallet,
        CrashPlace::ImportWallet, CrashPlace::Stake,           CrashPlace::StakeProcessing,
        CrashPlace::Range,        CrashPlace::Tasks,           CrashPlace::Pause,
        CrashPlace::Quit,         CrashPlace::UnstakeProgress, CrashPlace::Withdraw,
        CrashPlace::Logout};
    const bool aimed = m_random.bounded(2) == 0;
    const CrashPlace aim = aims[m_random.bounded(int(std::size(aims)))];
    const int armAt = int(m_random.bounded(3));
    const int delayMs = aimed                      ? int(m_random.bounded(600))
                        : m_random.bounded(2) == 0 ? int(m_random.bounded(400))
                                                   : int(m_random.bounded(4000));
    // Now and then the daemon stops itself at a point no outside kill finds by chance: once
    // the bridge has paid a task, before the record, and inside the record's transaction.
    QString faults;
    const quint32 internal = m_random.bounded(8);
    if (internal == 0) faults = QStringLiteral("complete:exit");
    if (internal == 1) faults = QStringLiteral("record:exit");
    const QString point = faults.section(QLatin1Char(':'), 0, 0);

    KillTimer killer(m_place);
    qint64 appPid = 0;
    const QString home = m_home;
    auto targets = [&target, &appPid, home]() {
        QList<qint64> pids;
        // An application that already ended is no target: its pid may be someone else's.
        if (target != Daemon && appPid > 0 && OwnProcesses::isAlive(appPid)) pids << appPid;
        if (target != App) pids << OwnProcesses(home).daemons();
        return pids;
    };
    bool armed = false;
    auto arm = [&](int delay) {
        if (armed) return;
        armed = true;
        appPid = m_app ? m_app->pid() : 0;
        killer.arm(delay, targets);
    };
    // A round whose daemon stops itself has no kill from outside until its end.
    m_walk->onPlace([&](CrashPlace place) {
        if (aimed && place == aim && faults.isEmpty()) arm(delayMs);
    });

    if (!m_app) {
        // The last kill's part starts again, and the checks follow; a round that has the
        // daemon stop itself starts once more with that plan after them.
        startApp({});
        if (!aimed && armAt == 0 && faults.isEmpty()) arm(delayMs);
        const bool up = m_walk->bringUp();
        // A kill due while the checks look would be taken for a fault: it waits for their end.
        const bool pending = armed && !killer.fired();
        if (pending) killer.cancel();
        if (!killer.fired() && !m_walk->appDied()) {
            if (!up)
                note(number, QStringLiteral("start screen"), m_walk->problem());
            else if (number > 1)
                for (const auto& finding : m_check->afterStart(*m_app, *m_walk))
                    note(number, finding.invariant, finding.detail);
            m_walk->clearLogoutStarted();
        }
        if (pending) {
            armed = false;
            arm(0);
            killer.wait();
        }
        if (!faults.isEmpty() && m_app) {
            stopApp();
            startApp(faults);
            m_walk->bringUp();
        }
    }
    const int marksBefore = point.isEmpty() ? 0 : faultMarks(m_home, point);

    bool internalFired = false;
    const int steps = aimed ? 12 : 6;
    for (int step = 1; step <= steps && !killer.fired() && !internalFired; ++step) {
        if (m_walk->appDied()) break;
        if (!aimed && step == armAt && faults.isEmpty()) arm(delayMs);
        const bool ok = m_walk->step();
        if (!point.isEmpty() && faultMarks(m_home, point) > marksBefore) internalFired = true;
        if (!ok && !killer.fired() && !internalFired && !m_walk->appDied()) {
            note(number, QStringLiteral("lifecycle"), m_walk->problem());
            break;
        }
    }
    m_walk->onPlace({});
    CrashPlace place;
    Target killed = target;
    if (internalFired) {
        place = point == QLatin1String("complete") ? CrashPlace::CompletedNotRecorded
                                                   : CrashPlace::DatabaseWrite;
        killed = Daemon;
        killer.cancel();
    } else {
        // Not yet fired: now, wherever the walk stands.
        if (!killer.fired()) {
            killer.cancel();
            // No daemon to kill now (the login screen): the application then.
            if (target == Daemon && OwnProcesses(m_home).daemons().isEmpty()) target = App;
            armed = false;
            arm(0);
            killer.wait();
        }
        killer.cancel();
        place = CrashPlace(std::max(0, killer.placeAtKill()));
        // What died, as it was at the moment.
        const QList<qint64> dead = killer.killed();
        const bool appKilled = dead.contains(appPid);
        killed = appKilled && dead.size() > 1 ? Both : appKilled ? App : Daemon;
        if (dead.isEmpty()) {
            // Nothing to kill because the application ended by itself (the walk never quits
            // it): a fault.
            if (m_app && !m_app->howItEnded().isEmpty())
                note(number, QStringLiteral("application"),
                     QStringLiteral("it ended by itself (") + m_app->howItEnded() +
                         QLatin1Char(')'));
            print(QStringLiteral("round %1: nothing ran to be killed").arg(number));
            stopApp();
            return;
        }
    }
    ++m_kills;
    ++m_tally.kills[int(place)][killed];

    // What died is gone before anything starts again.
    const QList<qint64> pids = internalFired ? QList<qint64>() : killer.killed();
    for (int i = 0; i < 100; ++i) {
        bool alive = false;
        for (qint64 pid : pids)
            alive = alive || OwnProcesses::isAlive(pid);
        if (!alive) break;
        QThread::msleep(50);
    }
    QString shown;
    if (killed == Daemon && m_app && !m_app->isRunning())
        note(number, QStringLiteral("application after a daemon kill"),
             QStringLiteral("it ended too (") + m_app->howItEnded() + QLatin1Char(')'));
    if (killed == Daemon && m_app && m_app->isRunning()) {
        // The application lives on and says that its daemon ended (unless it was logging out).
        m_app->call(QJsonArray{QStringLiteral("waitRoute"), QStringLiteral("errorLogs"), 5000},
                    30000);
        const QJsonObject state = m_app->call(QJsonArray{QStringLiteral("state")});
        const bool loggedOut = state.value(QStringLiteral("session"))
                                   .toObject()
                                   .value(QStringLiteral("isLoggedOut"))
                                   .toBool();
        const QJsonArray visited = state.value(QStringLiteral("visited")).toArray();
        if (!state.value(QStringLiteral("ok")).toBool())
            note(number, QStringLiteral("application after a daemon kill"),
                 QStringLiteral("it no longer answers"));
        else if (!visited.contains(QStringLiteral("errorLogs")) && !loggedOut)
            shown = QStringLiteral(" (no error screen yet)");
        else
            shown = loggedOut ? QStringLiteral(" (logging out: quiet)")
                              : QStringLiteral(" (error screen shown)");
    }
    print(QStringLiteral("round %1: killed %2 during %3%4; %5 s (through: %6)")
              .arg(number)
              .arg(QLatin1String(targetNames[killed]), placeName(place), shown)
              .arg(m_clock.elapsed() / 1000)
              .arg(m_walk->takeTrail().join(QLatin1String(", "))));
    // The application starts again in any case: after a daemon kill it has no daemon left to
    // drive, and only a new start brings one.
    stopApp();
}

void CrashRun::report() const {
    const qint64 seconds = m_clock.elapsed() / 1000;
    print(QString());
    print(QStringLiteral("crash run: %1 rounds, %2 kills, seed %3, %4 min %5 s")
              .arg(m_roundsRun)
              .arg(m_kills)
              .arg(m_options.seed)
              .arg(seconds / 60)
              .arg(seconds % 60, 2, 10, QLatin1Char('0')));
    print(QStringLiteral("%1 %2 %3 %4")
              .arg(QStringLiteral("place"), -26)
              .arg(QStringLiteral("app"), 6)
              .arg(QStringLiteral("daemon"), 7)
              .arg(QStringLiteral("both"), 6));
    for (int p = 0; p < int(CrashPlace::Count); ++p) {
        const auto& row = m_tally.kills[p];
        if (row[App] + row[Daemon] + row[Both] == 0) continue;
        print(QStringLiteral("%1 %2 %3 %4")
                  .arg(placeName(CrashPlace(p)), -26)
                  .arg(row[App], 6)
                  .arg(row[Daemon], 7)
                  .arg(row[Both], 6));
    }
    print(QStringLiteral("keyring left holding part of a session after a kill (the application "
                         "used none of them): %1 times")
              .arg(m_check ? m_check->partialSessions() : 0));
    print(QStringLiteral("invariants failed: %1").arg(m_findings.size()));
    for (const QString& finding : m_findings)
        print(QStringLiteral("  ") + finding);
    if (!m_findings.isEmpty())
        print(QStringLiteral("reproduce: scripts/crash %1 --seed %2 (the application's logs are "
                             "in %3)")
                  .arg(m_roundsRun)
                  .arg(m_options.seed)
                  .arg(m_options.folder));
}
