// The daemon's records and the statistics derived from them.
#include "daemon_error.h"
#include "operator_store.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ombrix::daemon;

namespace {

const QString kMain = QStringLiteral("tb1pmain");
const QString kOther = QStringLiteral("tb1pother");
// A fixed day passed to the statistics as today, so results do not depend on the clock. It lies
// early in March of a leap year, which puts 29 February within reach of the month and week tests.
const QDate kToday(2024, 3, 5);

// Gives each test a database file of its own in a temporary directory, already migrated, so no
// records carry over from one test to the next.
class OperatorStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        // Two tests open this same file name through a connection of their own, so the name has to
        // change in all three places together.
        m_store = std::make_unique<OperatorStore>(m_dir.filePath(QStringLiteral("operator.db")));
        ASSERT_EQ(m_store->migrate(), OperatorStore::kSchemaVersion);
    }

    // Builds a finished task whose times follow from the day: created and started at 10:00 UTC,
    // completed nine seconds later. The day is also set as a field of its own.
    static ProcessedTask task(const QString& id, TaskKind kind, qint64 amount, qint64 fee,
                              QDate day, const QString& op = kMain) {
        ProcessedTask task;
        task.operatorAddress = op;
        task.taskId = id;
        task.kind = kind;
        task.amount = amount;
        task.fee = fee;
        task.txHash = QString(64, QLatin1Char('a'));
        task.createdAt = QDateTime(day, QTime(10, 0), Qt::UTC);
        task.startedAt = task.createdAt;
        task.completedAt = task.createdAt.addSecs(9);
        task.day = day;
        return task;
    }
    // Passes on the store's answer: true when the task was added, false when that operator already
    // had it.
    bool record(const QString& id, TaskKind kind, qint64 amount, qint64 fee, QDate day,
                const QString& op = kMain) {
        return m_store->record(task(id, kind, amount, fee, day, op));
    }

    // Declared before the store, so it is destroyed after it: the database is closed before its
    // directory is removed.
    QTemporaryDir m_dir;
    std::unique_ptr<OperatorStore> m_store;
};

} // namespace

TEST_F(OperatorStoreTest, MigrationIsIdempotentAndRefusesANewerSchema) {
    EXPECT_EQ(m_store->migrate(), OperatorStore::kSchemaVersion);
    ASSERT_TRUE(record(QStringLiteral("t1"), TaskKind::Pegin, 500000, 1000, kToday));
    EXPECT_EQ(m_store->migrate(), OperatorStore::kSchemaVersion);
    EXPECT_EQ(m_store->totals(kMain).pegin, 1); // nothing lost by migrating again

    {
        // A named connection leaves the store's own alone. The inner block ends the handle's life
        // before removeDatabase, which expects that nothing still uses the connection.
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bump"));
        db.setDatabaseName(m_dir.filePath(QStringLiteral("operator.db")));
        ASSERT_TRUE(db.open());
        // Constructing the query with its text runs it at once. The 99 only has to be higher than
        // kSchemaVersion.
        QSqlQuery(QStringLiteral("UPDATE schema_version SET version = 99"), db);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bump"));
    try {
        m_store->migrate();
        // FAIL() records the failure and returns from the test, so by default it does not end up
        // in the catch below.
        FAIL() << "a newer schema must not be touched";
    } catch (const DaemonError& error) {
        EXPECT_EQ(error.code(), ErrorCode::Storage);
        EXPECT_TRUE(error.message().contains(QStringLiteral("newer")))
            << error.message().toStdString();
    }
}

// A commit that returned is on the disk, however the process or the machine stops after it.
TEST_F(OperatorStoreTest, WritesAheadWithFullSyncs) {
    // The journal mode WAL is kept in the database file, so a second connection can read what the
    // store has set.
    QSqlDatabase db =
        QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("journal"));
    db.setDatabaseName(m_dir.filePath(QStringLiteral("operator.db")));
    ASSERT_TRUE(db.open());
    QSqlQuery mode(QStringLiteral("PRAGMA journal_mode"), db);
    ASSERT_TRUE(mode.next());
    EXPECT_EQ(mode.value(0).toString(), QStringLiteral("wal"));
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("journal"));
    // synchronous belongs to the connection: the store's own.
    EXPECT_EQ(m_store->synchronousMode(), 2); // FULL
}

// The mark of a completion under way stays until its record, which takes it in one step.
TEST_F(OperatorStoreTest, ACompletionIsMarkedUntilItsRecord) {
    // The marks carry a fee of 0; the fee of 1000 comes only with the record further down.
    const ProcessedTask first = task(QStringLiteral("t1"), TaskKind::Pegin, 500000, 0, kToday);
    const ProcessedTask second = task(QStringLiteral("t2"), TaskKind::Pegout, 300000, 0, kToday);
    m_store->markCompleting(first);
    m_store->markCompleting(first); // a repeat is harmless
    m_store->markCompleting(second);
    // The same task id under another operator is a mark of its own. It must neither appear among
    // kMain's marks nor replace the amount of 500000 with 1.
    m_store->markCompleting(task(QStringLiteral("t1"), TaskKind::Pegin, 1, 0, kToday, kOther));
    QList<ProcessedTask> open = m_store->completing(kMain);
    ASSERT_EQ(open.size(), 2);
    EXPECT_EQ(open[0].taskId, QStringLiteral("t1"));
    EXPECT_EQ(open[0].amount, 500000);
    EXPECT_EQ(open[0].txHash, first.txHash);
    EXPECT_EQ(open[0].createdAt, first.createdAt);
    EXPECT_EQ(open[1].kind, TaskKind::Pegout);

    // A record that fails before its commit keeps the mark and counts nothing.
    EXPECT_THROW(m_store->record(task(QStringLiteral("t1"), TaskKind::Pegin, 500000, 1000, kToday),
                                 [] { throw DaemonError(ErrorCode::Storage, "cut"); }),
                 DaemonError);
    // The callback threw before the commit, so both marks are still there and no total has moved.
    EXPECT_EQ(m_store->completing(kMain).size(), 2);
    EXPECT_EQ(m_store->totals(kMain).total(), 0);

    // True here also shows that the failed attempt left no row behind, since a known task would
    // give false.
    EXPECT_TRUE(record(QStringLiteral("t1"), TaskKind::Pegin, 500000, 1000, kToday));
    open = m_store->completing(kMain);
    ASSERT_EQ(open.size(), 1);
    EXPECT_EQ(open[0].taskId, QStringLiteral("t2"));
    // Drops a mark without recording anything. Marks are matched by operator and id, which is why
    // kOther's t1 outlives both this and the record above.
    m_store->forgetCompleting(kMain, QStringLiteral("t2"));
    EXPECT_TRUE(m_store->completing(kMain).isEmpty());
    EXPECT_EQ(m_store->completing(kOther).size(), 1);
}

TEST_F(OperatorStoreTest, ATaskIsCountedOnce) {
    EXPECT_TRUE(record(QStringLiteral("t1"), TaskKind::Pegin, 500000, 1000, kToday));
    EXPECT_FALSE(record(QStringLiteral("t1"), TaskKind::Pegin, 500000, 1000, kToday));
    EXPECT_EQ(m_store->totals(kMain).total(), 1);
    // The refused repeat adds no fee either: 1000, not 2000.
    EXPECT_EQ(m_store->earnings(kMain, kToday).total, 1000);
    // The same task id of another operator is another task.
    EXPECT_TRUE(record(QStringLiteral("t1"), TaskKind::Pegin, 500000, 1000, kToday, kOther));
}

TEST_F(OperatorStoreTest, EarningsSplitIntoTodayMonthAndTotal) {
    record(QStringLiteral("a"), TaskKind::Pegin, 2000000, 2000, kToday);
    record(QStringLiteral("b"), TaskKind::Pegout, 1000000, 1000, kToday);
    record(QStringLiteral("c"), TaskKind::Pegin, 1000000, 1500, QDate(2024, 3, 1));
    record(QStringLiteral("d"), TaskKind::Pegin, 1000000, 4000, QDate(2024, 2, 29));
    record(QStringLiteral("e"), TaskKind::Pegin, 1000000, 7000, kToday, kOther);
    // Completed "tomorrow" by a clock that moved: not today, not this month so far.
    record(QStringLiteral("f"), TaskKind::Pegin, 1000000, 100, kToday.addDays(1));

    // Today is 2000 + 1000 = 3000. The month adds the 1500 of 1 March, giving 4500, and leaves out
    // 29 February. The total adds 4000 and the 100 dated tomorrow, giving 8600. The other
    // operator's 7000 is in none of them.
    const Earnings earned = m_store->earnings(kMain, kToday);
    EXPECT_EQ(earned.today, 3000);
    EXPECT_EQ(earned.month, 4500);
    EXPECT_EQ(earned.total, 8600);
}

TEST_F(OperatorStoreTest, DailyCountsCoverSevenDaysNewestFirst) {
    record(QStringLiteral("a"), TaskKind::Pegin, 1000, 1000, kToday);
    record(QStringLiteral("b"), TaskKind::Pegout, 1000, 1000, kToday);
    record(QStringLiteral("c"), TaskKind::Pegin, 1000, 1000, kToday.addDays(-2));
    record(QStringLiteral("d"), TaskKind::Pegin, 1000, 1000, kToday.addDays(-6));
    record(QStringLiteral("e"), TaskKind::Pegin, 1000, 1000, kToday.addDays(-7)); // a week ago
    record(QStringLiteral("f"), TaskKind::Pegin, 1000, 1000, kToday, kOther);

    // Seven days counting today, so the window runs from 5 March back to 28 February, and the task
    // of 27 February falls outside it.
    const QList<DayCount> days = m_store->dailyCounts(kMain, kToday, 7);
    ASSERT_EQ(days.size(), 7);
    // Indexed by days before today. Days without a task must still be present with a zero, or the
    // later entries would shift.
    const std::vector<qint64> expected = {2, 0, 1, 0, 0, 0, 1};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(days[i].day, kToday.addDays(-i)) << i;
        EXPECT_EQ(days[i].total(), expected[size_t(i)]) << i;
    }
    EXPECT_EQ(days[0].pegin, 1);
    EXPECT_EQ(days[0].pegout, 1);
    // The total has no window, so the task from a week ago counts here: five in all, without the
    // other operator's.
    EXPECT_EQ(m_store->totals(kMain).total(), 5);
}

TEST_F(OperatorStoreTest, SizeClassesSplitAtTheBoundaries) {
    record(QStringLiteral("a"), TaskKind::Pegin, kMediumFrom - 1, 1000, kToday);
    record(QStringLiteral("b"), TaskKind::Pegin, kMediumFrom, 1000, kToday);
    record(QStringLiteral("c"), TaskKind::Pegin, kLargeFrom - 1, 1000, kToday);
    record(QStringLiteral("d"), TaskKind::Pegin, kLargeFrom, 1000, kToday);
    record(QStringLiteral("e"), TaskKind::Pegout, kLargeFrom, 1000, kToday);

    const auto pegins = m_store->sizeClassCounts(kMain, TaskKind::Pegin);
    // Each boundary belongs to the class above it: a is small, b and c are medium, d is large,
    // hence 1, 2, 1. The outer parentheses keep the macro from splitting its arguments at the
    // commas inside the braces.
    EXPECT_EQ(pegins, (std::array<qint64, 3>{1, 2, 1}));
    const auto pegouts = m_store->sizeClassCounts(kMain, TaskKind::Pegout);
    EXPECT_EQ(pegouts, (std::array<qint64, 3>{0, 0, 1}));
}
