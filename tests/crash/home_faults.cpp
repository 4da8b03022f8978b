/*
 * Checks how the application and its daemon behave when the home folder, kept on a tmpfs, runs
 * full or turns read-only, and whether they recover once it is writable. run() starts a devnet and
 * goes through three scenes in a fixed order, each building on what the one before left in the
 * home: an installation, then a stored session. The scenes drive the application by JSON commands,
 * directly or through the lifecycle walk, and judge it by its toasts, its screens and the devnet's
 * ledger and request log. Failed checks are collected, not thrown, and their number is the result.
 */
#include "home_faults.h"

#include "child_app.h"
#include "devnet_peer.h"
#include "invariant_check.h"
#include "lifecycle_walk.h"
#include "own_processes.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QTcpServer>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

const QString bridgeToken = QStringLiteral("home-faults-bridge-token-36");
// These texts are compared with what the application shows, the first two as the start or a part
// of a message, the last one whole. A change of the wording there has to be made here as well.
const QString fullText = QStringLiteral("The home folder is full");
const QString readOnlyText = QStringLiteral("The home folder is read-only");
const QString writableText = QStringLiteral("The home folder can be written again.");
// Given to the application's "advance" command, in milliseconds: the time a scene allows for a
// change of the home to be noticed.
constexpr int watchPeriodMs = 15000;

void print(const QString& line) {
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    // Flushed line by line, so that the output is complete up to the last check even if the run is
    // killed or its output goes to a pipe.
    std::fflush(stdout);
}

} // namespace

// m_home is built from m_options, since options has been moved from by then; this needs m_options
// declared before m_home in the class.
HomeFaults::HomeFaults(Options options)
    : m_options(std::move(options)), m_home(m_options.mount + QStringLiteral("/home")) {}

HomeFaults::~HomeFaults() {
    stopApp();
}

// A failed check does not stop the scene: it is noted for the final count and the application's
// log is saved while there is still an application to ask.
void HomeFaults::expect(bool condition, const QString& what) {
    print((condition ? QStringLiteral("  ok      ") : QStringLiteral("  FAILED  ")) + what);
    if (!condition) {
        m_failures << what;
        if (m_app) {
            QFile log(m_options.folder + QStringLiteral("/application.log"));
            if (log.open(QIODevice::WriteOnly | QIODevice::Append))
                log.write(m_app->log().toUtf8());
        }
    }
}

// Needs the devnet and the walk, both made in run(). An application still held by m_app would be
// ended only after the new one was built, so stopApp() comes first on every restart.
bool HomeFaults::startApp() {
    QProcessEnvironment env = m_devnet->applicationEnvironment(
        m_home, m_home + QStringLiteral("/.config"), m_operatorPort);
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("ombrix.*.info=true"));
    m_app = std::make_unique<ChildApp>(QStringList(), env,
                                       qEnvironmentVariable("OMBRIX_CRASH_APP_LAUNCHER"));
    m_walk->attach(m_app.get());
    return m_app->isRunning();
}

void HomeFaults::stopApp() {
    // The walk lets go of the application before it is destroyed, or it would keep a dangling
    // pointer. The test for null covers a run that ended before the walk was made.
    if (m_walk) m_walk->attach(nullptr);
    m_app.reset();
    // Whatever the quit leaves running of the daemon ends here, by pid.
    for (qint64 pid : OwnProcesses(m_home).daemons())
        ::kill(pid_t(pid), SIGKILL);
    // Waits up to 5 s (100 times 50 ms) until no process of this home is left, so that the next
    // start or mount does not meet one from the last run.
    for (int i = 0; i < 100 && !OwnProcesses(m_home).everything().isEmpty(); ++i)
        QThread::msleep(50);
}

// Without an application the answer is an empty object, so ok() is false and texts read from it
// are empty: the check fails instead of the test crashing.
QJsonObject HomeFaults::call(const QJsonArray& command, int timeoutMs) {
    return m_app ? m_app->call(command, timeoutMs) : QJsonObject();
}

bool HomeFaults::ok(const QJsonArray& command, int timeoutMs) {
    return call(command, timeoutMs).value(QStringLiteral("ok")).toBool();
}

QStringList HomeFaults::toasts() {
    QStringList all;
    for (const QJsonValue& toast :
         call(QJsonArray{QStringLiteral("state")}).value(QStringLiteral("toasts")).toArray())
        all << toast.toString();
    return all;
}

bool HomeFaults::fill() {
    // Bytes until the tmpfs refuses one more, as a download that ran the disk full.
    const QByteArray filler = QFile::encodeName(m_options.mount + QStringLiteral("/filler"));
    const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // Each ENOSPC halves the chunk, so the last gaps are filled too: 1048576 bytes, then 524288,
    // down to 1 and then 0, which ends the loop after 21 refusals.
    QByteArray chunk(1024 * 1024, '\0');
    while (!chunk.isEmpty()) {
        if (::write(fd, chunk.constData(), size_t(chunk.size())) < 0) {
            if (errno != ENOSPC) break;
            chunk.resize(chunk.size() / 2);
        }
    }
    ::close(fd);
    return true;
}

void HomeFaults::unfill() {
    // fill() has closed its descriptor, so removing the name gives the room back at once.
    QFile::remove(m_options.mount + QStringLiteral("/filler"));
}

bool HomeFaults::remount(bool readOnly) {
    // A read-only bind mount over the tmpfs: the keyring's and the scripts' files stay open
    // where they are, and everything opened from now on is refused as on a read-only disk.
    // Unmounting it gives the writable tmpfs back.
    const QList<QStringList> steps =
        readOnly ? QList<QStringList>{{QStringLiteral("--bind"), m_options.mount, m_options.mount},
                                      {QStringLiteral("-o"), QStringLiteral("remount,bind,ro"),
                                       m_options.mount}}
                 : QList<QStringList>{};
    auto run = [](const QString& program, const QStringList& arguments) {
        QProcess mount;
        mount.setProcessChannelMode(QProcess::MergedChannels);
        mount.start(program, arguments);
        mount.waitForFinished(20000);
        if (mount.exitCode() != 0)
            print(QStringLiteral("  ") + program + QStringLiteral(": ") +
                  QString::fromLocal8Bit(mount.readAll()).trimmed());
        return mount.exitStatus() == QProcess::NormalExit && mount.exitCode() == 0;
    };
    // Only the upper mount is taken off; the tmpfs below and its files were never changed by the
    // remount.
    if (!readOnly) return run(QStringLiteral("umount"), {m_options.mount});
    // The order matters: the bind has to exist before it can be remounted, and the "ro" then
    // applies to this one mount point, not to the tmpfs itself.
    for (const QStringList& step : steps)
        if (!run(QStringLiteral("mount"), step)) return false;
    return true;
}

// Asks before each step and once more after the last, so a goal already reached costs no step and
// one reached by the final step still counts. A walk that cannot go on prints its reason and gives
// false.
bool HomeFaults::walkUntil(const std::function<bool()>& done, int steps) {
    for (int i = 0; i < steps; ++i) {
        if (done()) return true;
        if (!m_walk->step()) {
            print(QStringLiteral("  the walk stopped: ") + m_walk->problem() +
                  (m_app && !m_app->isRunning()
                       ? QStringLiteral(" (the application ended: ") + m_app->howItEnded() + ")"
                       : QString()));
            return false;
        }
    }
    return done();
}

// Polls about every 100 ms, 600 times, so for at least a minute if the toast stays. An application
// that no longer answers gives false at once.
bool HomeFaults::waitSetUpEnd() {
    for (int i = 0; i < 600; ++i) {
        const QJsonObject state = call(QJsonArray{QStringLiteral("state")});
        if (!state.value(QStringLiteral("ok")).toBool()) return false;
        if (state.value(QStringLiteral("toastText")).toString() !=
            QLatin1String("Loading Docker.... "))
            return true;
        QThread::msleep(100);
    }
    return false;
}

// Counts installations by their loading toast. The entries here carry the kind in front
// ("loading:"), unlike "toastText" in waitSetUpEnd(), and both comparisons depend on the exact
// dots and the trailing space.
int HomeFaults::setUpRuns() {
    int runs = 0;
    for (const QString& toast : toasts())
        runs += toast == QLatin1String("loading:Loading Docker.... ") ? 1 : 0;
    return runs;
}

// Needs a running application, as m_app is dereferenced. All findings are joined into one check,
// so several broken invariants add one failure to the count.
void HomeFaults::checkInvariants(const QString& when) {
    QStringList found;
    // The failed installations showed the error screen on purpose.
    for (const auto& finding : m_check->afterStart(*m_app, *m_walk, true))
        found << finding.invariant + QStringLiteral(": ") + finding.detail;
    expect(found.isEmpty(),
           when + QStringLiteral(": every invariant holds") +
               (found.isEmpty()
                    ? QString()
                    : QStringLiteral(" (") + found.join(QLatin1String("; ")) + QLatin1Char(')')));
    // The installed daemon is the shipped one, not a copy cut short by the full disk.
    QFile installed(m_home + QStringLiteral("/operator_for_mac/ombrix-operator"));
    QFile shipped(QStringLiteral(OMBRIX_TEST_ASSET_DIR "/operator_for_mac/ombrix-operator"));
    expect(installed.open(QIODevice::ReadOnly) && shipped.open(QIODevice::ReadOnly) &&
               installed.readAll() == shipped.readAll(),
           when + QStringLiteral(": the installed daemon is whole"));
}

int HomeFaults::run() {
    m_clock.start();
    // Emptied first, because the devnet keeps its state here and expect() appends to the log:
    // leftovers of an earlier run would mix with this one.
    QDir(m_options.folder).removeRecursively();
    QDir().mkpath(m_options.folder);
    QDir().mkpath(m_home);
    {
        // Listening on port 0 makes the system choose a free port; the block closes the probe
        // again, so that the daemon can take that port.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        m_operatorPort = probe.serverPort();
    }
    m_devnet = std::make_unique<DevnetPeer>(bridgeToken, m_options.folder);
    if (!m_devnet->started()) {
        print(QStringLiteral("home faults: the devnet did not start"));
        return 1;
    }
    m_walk = std::make_unique<LifecycleWalk>(*m_devnet, m_place, m_random);
    m_check = std::make_unique<InvariantCheck>(m_home, m_operatorPort, *m_devnet);

    print(QStringLiteral("home faults: the home folder on a tmpfs at ") + m_options.mount);
    // The second scene needs the installation that the first one ends with, and the third needs
    // the session that the second one stores.
    fullBeforeTheFirstStart();
    fullWhileRunning();
    readOnlyAtStart();
    stopApp();
    const qint64 seconds = m_clock.elapsed() / 1000;
    print(QStringLiteral("home faults: %1 checks failed, %2 min %3 s")
              .arg(m_failures.size())
              .arg(seconds / 60)
              .arg(seconds % 60, 2, 10, QLatin1Char('0')));
    return int(m_failures.size());
}

bool HomeFaults::fullBeforeTheFirstStart() {
    print(QStringLiteral("full before the first start"));
    // The disk is filled before the application starts, so its very first installation already
    // meets the full home.
    if (!fill() || !startApp() || !ok(QJsonArray{QStringLiteral("start")})) {
        expect(false, QStringLiteral("the home filled and the application started"));
        return false;
    }
    // The answers of these two commands are not looked at; the installation is meant to fail, and
    // the checks after them judge the outcome.
    ok(QJsonArray{QStringLiteral("leaveWelcome")});
    ok(QJsonArray{QStringLiteral("finishSetUp")}, 120000);
    expect(ok(QJsonArray{QStringLiteral("waitRoute"), QStringLiteral("errorLogs"), 10000}),
           QStringLiteral("the failed installation shows the scripts' output"));
    expect(!toasts().join('\n').contains(fullText),
           QStringLiteral("the failure's own toast is not replaced by a word on the home"));
    // Closed, the error screen shows the set-up screen saying why under its card.
    ok(QJsonArray{QStringLiteral("tap"), QStringLiteral("errorClose")});
    ok(QJsonArray{QStringLiteral("shoot"), QStringLiteral("disk_full_setup")});
    expect(call(QJsonArray{QStringLiteral("text"), QStringLiteral("storageProblem")})
               .value(QStringLiteral("value"))
               .toString()
               .startsWith(fullText),
           QStringLiteral("the set-up screen says that the home folder is full"));
    // No attempt after attempt while it stays full: ten watch periods, still one.
    for (int i = 0; i < 10; ++i)
        ok(QJsonArray{QStringLiteral("advance"), watchPeriodMs});
    expect(setUpRuns() == 1,
           QStringLiteral("one installation while the home stays full (%1)").arg(setUpRuns()));
    expect(m_app->isRunning(), QStringLiteral("the application still runs"));

    unfill();
    ok(QJsonArray{QStringLiteral("advance"), watchPeriodMs});
    expect(
        ok(QJsonArray{QStringLiteral("waitToast"), QStringLiteral("info:") + writableText, 10000}),
        QStringLiteral("it says when the home can be written again"));
    // The count is still 1 here: room alone starts no installation, only the tap on the link below
    // does, which makes it 2.
    expect(setUpRuns() == 1, QStringLiteral("nothing runs again by itself"));
    ok(QJsonArray{QStringLiteral("tap"), QStringLiteral("reloadLink")});
    waitSetUpEnd();
    ok(QJsonArray{QStringLiteral("advance"), 2000});
    expect(ok(QJsonArray{QStringLiteral("waitRoute"), QStringLiteral("Login"), 20000}),
           QStringLiteral("with room again the link installs it and the login shows"));
    expect(setUpRuns() == 2, QStringLiteral("one more installation, from the link"));
    return true;
}

bool HomeFaults::fullWhileRunning() {
    print(QStringLiteral("full while the operator runs"));
    // A new operator registers (nothing stored yet), starts again and imports its phrase:
    // now the keyring holds the session.
    const auto route = [this] { return m_walk->topRoute(); };
    // The first walk only has to reach Home; the second, after the restart, also waits until the
    // walk has marked this operator's session as saved.
    walkUntil([&] { return route() == QLatin1String("Home"); });
    stopApp();
    startApp();
    m_walk->bringUp();
    walkUntil([&] {
        return route() == QLatin1String("Home") &&
               m_walk->operators()
                   .value(m_walk->session().value(QStringLiteral("invitationCode")).toString())
                   .sessionSaved;
    });
    // Staked and running with tasks done.
    walkUntil([&] {
        const auto* op = m_walk->byMainAddress(
            m_walk->session().value(QStringLiteral("mainAddress")).toString());
        return op && op->tasksThisRun >= 2;
    });
    const QJsonObject stored =
        call(QJsonArray{QStringLiteral("stored")}).value(QStringLiteral("value")).toObject();
    expect(stored.size() == 6, QStringLiteral("the session is stored before the disk fills"));

    fill();
    // A second at a time, so that the picture catches the toast while it shows (a toast waits
    // for a loading overlay to end, so up to two watch periods).
    for (int i = 0; i < 31 && !call(QJsonArray{QStringLiteral("state")})
                                   .value(QStringLiteral("toastText"))
                                   .toString()
                                   .startsWith(fullText);
         ++i)
        ok(QJsonArray{QStringLiteral("advance"), 1000});
    expect(toasts().join('\n').contains(fullText),
           QStringLiteral("a toast says that the home folder is full"));
    ok(QJsonArray{QStringLiteral("shoot"), QStringLiteral("disk_full")});

    // The daemon's rounds go on (each asks for the stake), but no task is completed that it
    // could not note first: ten rounds, no fee paid.
    const QString main = m_walk->session().value(QStringLiteral("mainAddress")).toString();
    // Fees in the devnet's ledger for this operator alone, used as proof of completed tasks; only
    // differences between two counts are compared.
    auto fees = [&] {
        int count = 0;
        for (const QJsonValue& entry : m_devnet->state().value(QStringLiteral("ledger")).toArray())
            count +=
                entry.toObject().value(QStringLiteral("kind")).toString() == QLatin1String("fee") &&
                entry.toObject().value(QStringLiteral("address")).toString() == main;
        return count;
    };
    // Counts the method's name over the whole request log. DevnetPeer::stakeStatus() sends the
    // same method, so calling it during a wait would pass for a round of the daemon.
    auto stakeQueries = [&] {
        QFile log(m_options.folder + QStringLiteral("/devnet-requests.log"));
        return log.open(QIODevice::ReadOnly)
                   ? int(log.readAll().count("bridge_queryOperatorStakeStatus"))
                   : 0;
    };
    // Rounds of the daemon (each asks for the stake), waited for at most 30 s.
    auto rounds = [&](int count) {
        // Counted from the moment of the call: with 12 queries in the log, rounds(3) waits for the
        // 15th.
        const int before = stakeQueries();
        for (int i = 0; i < 600 && stakeQueries() < before + count; ++i)
            QThread::msleep(50);
        return stakeQueries() >= before + count;
    };
    // A completion already under way as the disk filled may still end.
    rounds(3);
    // Taken only after three more rounds, so that a fee from a task that was nearly done is part
    // of the baseline and not held against the daemon.
    const int feesWhenFull = fees();
    // The devnet runs at pace 0 and moves only when asked. Without these steps, unchanged fees
    // could simply come from a chain standing still.
    for (int i = 0; i < 4; ++i)
        m_devnet->advance();
    expect(rounds(10), QStringLiteral("the daemon goes on with its rounds"));
    expect(fees() == feesWhenFull,
           QStringLiteral("no task is completed while its completion cannot be noted (%1 paid)")
               .arg(fees() - feesWhenFull));
    // 360000 ms are 24 watch periods, a long stretch with the home still full.
    ok(QJsonArray{QStringLiteral("advance"), 360000});
    expect(ok(QJsonArray{QStringLiteral("state")}) &&
               m_walk->topRoute() != QLatin1String("errorLogs"),
           QStringLiteral("the application and its daemon keep running"));

    unfill();
    ok(QJsonArray{QStringLiteral("advance"), watchPeriodMs});
    expect(
        ok(QJsonArray{QStringLiteral("waitToast"), QStringLiteral("info:") + writableText, 10000}),
        QStringLiteral("it says when the home can be written again"));
    bool resumed = false;
    // Up to 40 turns of 250 ms, about 10 s, each moving the devnet on. Two new fees are asked for:
    // from a baseline of 5, the count has to reach 7.
    for (int i = 0; i < 40 && !resumed; ++i) {
        m_devnet->advance();
        QThread::msleep(250);
        resumed = fees() >= feesWhenFull + 2;
    }
    expect(resumed, QStringLiteral("with room again the daemon completes tasks by itself"));
    checkInvariants(QStringLiteral("after the full disk"));
    return true;
}

bool HomeFaults::readOnlyAtStart() {
    print(QStringLiteral("read-only at the start"));
    // Files opened before the mount would stay writable, so the application is stopped first and
    // opens everything through the read-only mount.
    stopApp();
    if (!remount(true)) {
        expect(false, QStringLiteral("the home's tmpfs turned read-only"));
        return false;
    }
    startApp();
    ok(QJsonArray{QStringLiteral("start")});
    ok(QJsonArray{QStringLiteral("leaveWelcome")});
    ok(QJsonArray{QStringLiteral("finishSetUp")}, 120000);
    ok(QJsonArray{QStringLiteral("tap"), QStringLiteral("errorClose")});
    expect(call(QJsonArray{QStringLiteral("text"), QStringLiteral("storageProblem")})
               .value(QStringLiteral("value"))
               .toString()
               .startsWith(readOnlyText),
           QStringLiteral("the set-up screen says that the home folder is read-only"));
    ok(QJsonArray{QStringLiteral("shoot"), QStringLiteral("home_read_only")});
    const QJsonObject stored =
        call(QJsonArray{QStringLiteral("stored")}).value(QStringLiteral("value")).toObject();
    // The same six entries as in the scene before: neither the restart nor the failed set-up may
    // have dropped the session.
    expect(stored.size() == 6, QStringLiteral("the stored session is still there"));
    for (int i = 0; i < 10; ++i)
        ok(QJsonArray{QStringLiteral("advance"), watchPeriodMs});
    // Up to two installations pass here, while the full home allowed exactly one; what matters is
    // that ten watch periods do not add one each.
    expect(setUpRuns() <= 2, QStringLiteral("no attempt after attempt while it stays read-only"));

    remount(false);
    ok(QJsonArray{QStringLiteral("advance"), watchPeriodMs});
    ok(QJsonArray{QStringLiteral("tap"), QStringLiteral("reloadLink")});
    waitSetUpEnd();
    // The route is waited for only if the application got through the opening; otherwise the check
    // fails without the further 20 s.
    const bool home = ok(QJsonArray{QStringLiteral("throughOpenHome")}, 90000) &&
                      ok(QJsonArray{QStringLiteral("waitRoute"), QStringLiteral("Home"), 20000});
    expect(home, QStringLiteral("writable again, the link goes on to the stored session"));
    if (home) {
        ok(QJsonArray{QStringLiteral("advance"), 2000});
        // The commands of this scene went straight to the application, past the walk, so the walk
        // is refreshed before the invariants are checked against it.
        m_walk->refresh();
        checkInvariants(QStringLiteral("after the read-only home"));
    }
    return true;
}
