// The staged set-up, migration and run scripts against a temporary HOME, as the application
// runs them: copy the daemon folder into HOME, then /bin/bash the scripts.
#include "daemon_harness.h"
#include "file_mode.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

using namespace daemontest;

namespace {

// Runs the shell scripts with HOME pointing at a temporary folder and checks their exit codes,
// their output and what they leave on disk. The fixture copies the daemon folder into that HOME
// before each test; a test may then remove or loosen parts of it before it runs a script. Set-up
// comes first, then migration, then run.sh, which stays in the foreground as the parent of the
// daemon. Set-up reports success through the marker text, so the tests look for it as well as for
// the exit code. The tests with a running daemon find its process through /proc and kill it to
// bring the script to its end.
const QString kMarker = QStringLiteral("OMBRIX OPERATOR SETUP COMPLETED SUCCESSFULLY");

class DaemonScripts : public ::testing::Test {
protected:
    // A failed ASSERT in SetUp makes GoogleTest skip the test body, so no script runs against a
    // half-copied folder.
    void SetUp() override {
        ASSERT_TRUE(m_home.isValid());
        const RunResult copy =
            runProgram(QStringLiteral("cp"),
                       {QStringLiteral("-r"), stagedDaemonDir(), m_home.path()}, environment());
        ASSERT_EQ(copy.exitCode, 0) << copy.err.toStdString();
    }

    // Only HOME is replaced. The rest of the environment is kept, so that programs such as cp are
    // still found through PATH.
    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_home.path());
        return env;
    }

    // cp -r puts the folder into the existing HOME under its own name, so this name has to match
    // the last part of stagedDaemonDir().
    QString installed() const { return m_home.path() + QStringLiteral("/operator_for_mac"); }

    // These scripts are run from the staged folder and not from the copy in HOME; run.sh is the
    // one that the tests start from installed().
    RunResult runScript(const QString& name) const {
        return runProgram(QStringLiteral("/bin/bash"), {stagedShDir() + QLatin1Char('/') + name},
                          environment());
    }

    QTemporaryDir m_home;
};

// Direct children of a process, from /proc.
QList<qint64> childrenOf(qint64 pid) {
    QList<qint64> result;
    // The kernel lists a child under the thread that created it, so the entries of all threads are
    // read. A thread that has ended in the meantime cannot be opened and is skipped.
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks.filePath(task) + QStringLiteral("/children"));
        if (!file.open(QIODevice::ReadOnly)) continue;
        for (const QByteArray& id : file.readAll().split(' ')) {
            // The ids are separated by blanks with one at the end: "12 34 " splits into "12", "34"
            // and an empty piece, which must not become process 0.
            if (!id.trimmed().isEmpty()) result.append(id.trimmed().toLongLong());
        }
    }
    return result;
}

QByteArray commandLine(qint64 pid) {
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    // The arguments are separated by NUL bytes, which become blanks for searching. A process that
    // is gone gives an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll().replace('\0', ' ') : QByteArray();
}

} // namespace

TEST_F(DaemonScripts, SetUpPrintsTheMarkerAndPreparesTheFolder) {
    const RunResult setup = runScript(QStringLiteral("cp_operator.sh"));
    EXPECT_EQ(setup.exitCode, 0) << setup.err.toStdString();
    EXPECT_TRUE(setup.out.contains(kMarker)) << setup.out.toStdString();
    EXPECT_TRUE(setup.err.isEmpty()) << setup.err.toStdString();
    EXPECT_TRUE(QFileInfo(installed() + QStringLiteral("/.logs/virad-operator")).isDir());
    const QString privateKey = installed() + QStringLiteral("/keys/rsa_private.pem");
    EXPECT_EQ(fileMode(privateKey), mode_t(0600));

    // Run again (every launch does): the key pair stays, a loosened mode is closed again.
    QFile key(privateKey);
    ASSERT_TRUE(key.open(QIODevice::ReadOnly));
    const QByteArray before = key.readAll();
    key.close();
    ASSERT_EQ(::chmod(QFile::encodeName(privateKey).constData(), 0644), 0);
    const RunResult again = runScript(QStringLiteral("cp_operator.sh"));
    EXPECT_TRUE(again.out.contains(kMarker)) << again.err.toStdString();
    EXPECT_EQ(fileMode(privateKey), mode_t(0600));
    ASSERT_TRUE(key.open(QIODevice::ReadOnly));
    // Equal bytes show that the second run kept the key. A new one could not decrypt what had been
    // encrypted for the old.
    EXPECT_EQ(key.readAll(), before);
}

TEST_F(DaemonScripts, SetUpWithoutTheBinaryPrintsNoMarkerAndSaysWhy) {
    ASSERT_TRUE(QFile::remove(installed() + QLatin1Char('/') + daemonFileName()));
    const RunResult setup = runScript(QStringLiteral("cp_operator.sh"));
    EXPECT_NE(setup.exitCode, 0);
    EXPECT_FALSE(setup.out.contains(kMarker));
    EXPECT_TRUE(setup.err.contains(QStringLiteral("binary"))) << setup.err.toStdString();
    // The message has to name the folder as well as the missing part, so that a reader knows where
    // to look.
    EXPECT_TRUE(setup.err.contains(installed())) << setup.err.toStdString();
}

TEST_F(DaemonScripts, SetUpWithoutTheFolderOrRunScriptFails) {
    ASSERT_TRUE(QFile::remove(installed() + QStringLiteral("/run.sh")));
    RunResult setup = runScript(QStringLiteral("cp_operator.sh"));
    EXPECT_NE(setup.exitCode, 0);
    EXPECT_FALSE(setup.out.contains(kMarker));
    EXPECT_TRUE(setup.err.contains(QStringLiteral("run.sh"))) << setup.err.toStdString();

    // Removed only now, because the first half needs a folder that is complete except for run.sh.
    ASSERT_TRUE(QDir(installed()).removeRecursively());
    setup = runScript(QStringLiteral("cp_operator.sh"));
    EXPECT_NE(setup.exitCode, 0);
    EXPECT_FALSE(setup.out.contains(kMarker));
}

TEST_F(DaemonScripts, MigrationCreatesTheSchemaAndIsSafeToRepeat) {
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        const RunResult migrate = runScript(QStringLiteral("migrate_db.sh"));
        EXPECT_EQ(migrate.exitCode, 0) << migrate.err.toStdString();
    }
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(installed() + QStringLiteral("/data/operator.db"));
        ASSERT_TRUE(db.open());
        // SQLite creates a missing file when it is opened, so open() proves little; the row read
        // here shows that the migration ran.
        QSqlQuery query(QStringLiteral("SELECT version FROM schema_version"), db);
        ASSERT_TRUE(query.next());
        EXPECT_EQ(query.value(0).toInt(), 2);
        EXPECT_FALSE(query.next()); // one row, however often it ran
        QSqlQuery tables(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' "
                                        "AND name IN ('processed_tasks', 'daily_summary', "
                                        "'completing_tasks')"),
                         db);
        ASSERT_TRUE(tables.next());
        EXPECT_EQ(tables.value(0).toInt(), 3);
    }
    // Qt wants a connection to be out of use when it is removed. The block above ends the lives of
    // db and both queries first.
    QSqlDatabase::removeDatabase(QStringLiteral("check"));

    ASSERT_TRUE(QFile::remove(installed() + QLatin1Char('/') + daemonFileName()));
    const RunResult missing = runScript(QStringLiteral("migrate_db.sh"));
    EXPECT_NE(missing.exitCode, 0);
    EXPECT_TRUE(missing.err.contains(QStringLiteral("binary"))) << missing.err.toStdString();
}

TEST_F(DaemonScripts, RunScriptLogsAndEndsWhenTheDaemonIsKilled) {
    ASSERT_TRUE(runScript(QStringLiteral("cp_operator.sh")).out.contains(kMarker));
    QProcess run;
    run.setProcessEnvironment(environment());
    // Merged, so that the listening line is found whichever stream it is written to.
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QStringLiteral("/bin/bash"), {installed() + QStringLiteral("/run.sh"),
                                            QStringLiteral("--port"), QStringLiteral("0")});
    ASSERT_TRUE(run.waitForStarted());
    QByteArray output;
    QDeadlineTimer deadline(20000);
    // Also ends when the script exits early, so that a failed start is reported at once and not
    // after twenty seconds.
    while (!output.contains("OPERATOR DAEMON LISTENING") && !deadline.hasExpired() &&
           run.state() == QProcess::Running) {
        run.waitForReadyRead(200);
        output += run.readAll();
    }
    ASSERT_TRUE(output.contains("OPERATOR DAEMON LISTENING")) << output.constData();

    // The daemon is the run script's child whose command line carries the daemon's name.
    qint64 daemonPid = 0;
    for (qint64 child : childrenOf(run.processId())) {
        if (commandLine(child).contains(daemonFileName().toLatin1())) daemonPid = child;
    }
    // This must be an ASSERT: kill() with process id 0 would send the SIGKILL below to the test's
    // own process group.
    ASSERT_NE(daemonPid, 0);
    EXPECT_TRUE(commandLine(run.processId()).indexOf(daemonFileName().toLatin1()) < 0);

    // The daemon writes its log itself, the same lines as its output.
    QFile log(installed() + QStringLiteral("/.logs/virad-operator/operator.log"));
    QByteArray logged;
    // The file is opened anew on each pass, since it may not exist yet or may still lack the line.
    for (QDeadlineTimer wait(5000);
         !logged.contains("OPERATOR DAEMON LISTENING") && !wait.hasExpired(); QThread::msleep(20)) {
        if (log.open(QIODevice::ReadOnly)) {
            logged = log.readAll();
            log.close();
        }
    }
    EXPECT_TRUE(logged.contains("OPERATOR DAEMON LISTENING")) << logged.constData();

    // SIGKILL cannot be caught, so the daemon gets no chance to tell the script; run.sh has to
    // notice the death of its child and end by itself.
    ASSERT_EQ(::kill(pid_t(daemonPid), SIGKILL), 0);
    EXPECT_TRUE(run.waitForFinished(10000));
    EXPECT_EQ(run.state(), QProcess::NotRunning);
}

// With the common umask 022, and over folders and files an earlier version left open, what the
// daemon keeps ends up its owner's alone.
TEST_F(DaemonScripts, EverythingTheDaemonKeepsIsTheOwnersAloneWhateverTheUmask) {
    // The umask belongs to the whole process and is inherited by the scripts. It is put back at
    // the end, so that later tests in this process keep theirs.
    const mode_t saved = ::umask(022);
    // One full round of set-up, migration and a daemon that runs until it listens, so that the
    // database, cookie, key and log all exist when the modes are read.
    const auto runDaemon = [this] {
        EXPECT_TRUE(runScript(QStringLiteral("cp_operator.sh")).out.contains(kMarker));
        EXPECT_EQ(runScript(QStringLiteral("migrate_db.sh")).exitCode, 0);
        QProcess run;
        run.setProcessEnvironment(environment());
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(QStringLiteral("/bin/bash"), {installed() + QStringLiteral("/run.sh"),
                                                QStringLiteral("--port"), QStringLiteral("0")});
        EXPECT_TRUE(run.waitForStarted());
        QByteArray output;
        for (QDeadlineTimer deadline(20000); !output.contains("OPERATOR DAEMON LISTENING") &&
                                             !deadline.hasExpired() &&
                                             run.state() == QProcess::Running;) {
            run.waitForReadyRead(200);
            output += run.readAll();
        }
        EXPECT_TRUE(output.contains("OPERATOR DAEMON LISTENING")) << output.constData();
        // Killing the children makes run.sh end by itself, and the wait below lets it finish
        // before the modes are read or the next round starts.
        for (qint64 child : childrenOf(run.processId()))
            ::kill(pid_t(child), SIGKILL);
        run.waitForFinished(10000);
    };
    const QStringList folders{QStringLiteral("data"), QStringLiteral("auth"),
                              QStringLiteral("keys"), QStringLiteral(".logs"),
                              QStringLiteral(".logs/virad-operator")};
    const QStringList files{QStringLiteral("data/operator.db"),
                            QStringLiteral("auth/operator.cookie"),
                            QStringLiteral("keys/rsa_private.pem"),
                            QStringLiteral(".logs/virad-operator/operator.log")};
    // The order matters: the second round loosens the folders and files that the first one
    // created, then expects them to be closed again, from 0755 to 0700 and from 0644 to 0600.
    for (const bool loosenedFirst : {false, true}) {
        SCOPED_TRACE(loosenedFirst ? "left open by an earlier version" : "a first install");
        if (loosenedFirst) {
            for (const QString& folder : folders)
                ::chmod(QFile::encodeName(installed() + QLatin1Char('/') + folder).constData(),
                        0755);
            for (const QString& file : files)
                ::chmod(QFile::encodeName(installed() + QLatin1Char('/') + file).constData(), 0644);
        }
        runDaemon();
        for (const QString& folder : folders)
            EXPECT_EQ(fileMode(installed() + QLatin1Char('/') + folder), mode_t(0700))
                << folder.toStdString();
        for (const QString& file : files)
            EXPECT_EQ(fileMode(installed() + QLatin1Char('/') + file), mode_t(0600))
                << file.toStdString();
    }
    ::umask(saved);
}
