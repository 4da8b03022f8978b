// The daemon's store under a power cut at each write and sync of its files: the database that
// is left opens, passes its integrity check, and holds every record whose commit returned.
#include "cut_vfs.h"
#include "operator_store.h"

#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

using namespace ombrix::daemon;

namespace {

constexpr int kTasks = 3;

struct Outcome {
    int exitCode = -1;
    QStringList returned; // records whose call returned before the cut
};

// Runs the writer in a process of its own, since the cut ends that process and this test has to
// outlive it. The writer's main returns 0 once all records went through and 1, 2 or 4 for its own
// failures, so the test takes 3 as the sign of a cut.
Outcome writeUntilCut(const QString& folder, int cutAt) {
    QProcess writer;
    writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    writer.start(QStringLiteral(OMBRIX_TEST_STORE_WRITER),
                 {folder + QStringLiteral("/operator.db"), folder + QStringLiteral("/undo.log"),
                  folder + QStringLiteral("/progress"), QString::number(cutAt),
                  QString::number(kTasks)});
    writer.waitForFinished(30000);
    Outcome outcome;
    outcome.exitCode = writer.exitCode();
    // The writer ends every id with a newline, so skipping empty parts yields two names for two
    // finished lines and none for an empty file.
    QFile progress(folder + QStringLiteral("/progress"));
    if (progress.open(QIODevice::ReadOnly))
        outcome.returned = QString::fromUtf8(progress.readAll()).split('\n', Qt::SkipEmptyParts);
    return outcome;
}

struct Found {
    QString integrity;
    QStringList tasks;
    // Stays -1 when the database or the query fails, which can never equal the expected sum of 0
    // or more.
    qint64 earned = -1;
};

Found read(const QString& path) {
    Found found;
    // The handle and its queries live in an inner block because Qt wants them gone before
    // removeDatabase drops the connection of this name.
    const QString name = QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery check(QStringLiteral("PRAGMA integrity_check"), db);
            if (check.next()) found.integrity = check.value(0).toString();
            QSqlQuery tasks(QStringLiteral("SELECT task_id FROM processed_tasks ORDER BY rowid"),
                            db);
            while (tasks.next())
                found.tasks << tasks.value(0).toString();
            QSqlQuery earned(QStringLiteral("SELECT COALESCE(SUM(earnings), 0) FROM daily_summary"),
                             db);
            if (earned.next()) found.earned = earned.value(0).toLongLong();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return found;
}

} // namespace

TEST(StorePowerCutTest, EveryCutLeavesASoundDatabaseWithEveryReturnedRecord) {
    int cuts = 0;
    for (int cut = 1;; ++cut) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString db = dir.filePath(QStringLiteral("operator.db"));
        { OperatorStore(db).migrate(); }
        const Outcome outcome = writeUntilCut(dir.path(), cut);
        if (outcome.exitCode == 0) { // past the last call: nothing left to cut
            EXPECT_EQ(outcome.returned.size(), kTasks);
            break;
        }
        ASSERT_EQ(outcome.exitCode, 3) << "cut " << cut;
        ++cuts;
        // The system keeps what an ended process has written, so ending the writer alone would
        // lose nothing; unsynced data has to be taken back before the file is read.
        ASSERT_TRUE(
            CutVfs::rollBackUnsynced(dir.filePath(QStringLiteral("undo.log")).toStdString()));
        const Found found = read(db);
        EXPECT_EQ(found.integrity, QStringLiteral("ok")) << "cut " << cut;
        // What returned is there; at most the record under way besides, and nothing torn.
        EXPECT_GE(found.tasks.size(), outcome.returned.size()) << "cut " << cut;
        // A commit can be complete while its progress line is still unwritten: after a cut during
        // task-1, both task-0 alone and task-0 with task-1 pass.
        EXPECT_LE(found.tasks.size(), outcome.returned.size() + 1) << "cut " << cut;
        EXPECT_EQ(found.tasks.mid(0, outcome.returned.size()), outcome.returned) << "cut " << cut;
        // The writer gives each task a fee of 1000, so two tasks found must come with earnings of
        // 2000; one stored without the other fails here.
        EXPECT_EQ(found.earned, 1000 * found.tasks.size()) << "cut " << cut;
    }
    EXPECT_GT(cuts, 3 * kTasks) << "the cuts reached every record's commit";
}
