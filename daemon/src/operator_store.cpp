/*
 * Keeps each operator's processed tasks, daily totals and completion marks in one SQLite file. The
 * tables exist only after migrate() has run, so it comes before the other reads and writes. A task
 * goes from markCompleting() to record(), which stores its row, adds it to the day's summary and
 * drops its mark in one transaction. earnings(), dailyCounts() and totals() read that summary,
 * while sizeClassCounts() reads the task rows. SQL goes through run(), whose exceptions make
 * migrate() and record() roll back.
 */
#include "operator_store.h"

#include "daemon_error.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

#include <algorithm>
#include <limits>

namespace ombrix::daemon {
namespace {

// Year first and zero-padded, so comparing two stored days as text gives their date order.
// earnings() and dailyCounts() depend on that, and rows already stored keep this form.
constexpr auto kDayFormat = "yyyy-MM-dd";

[[noreturn]] void storageFailure(const QString& what, const QSqlError& error) {
    throw DaemonError(ErrorCode::Storage,
                      QStringLiteral("database: %1 failed: %2").arg(what, error.text()));
}

// Binds the values to the question marks in list order, so each list must follow its SQL exactly.
// Failure to prepare or execute throws, so callers need no check of their own.
QSqlQuery run(QSqlDatabase& db, const QString& sql, const QVariantList& values = {}) {
    QSqlQuery query(db);
    if (!query.prepare(sql)) storageFailure(QStringLiteral("prepare"), query.lastError());
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec()) storageFailure(QStringLiteral("query"), query.lastError());
    return query;
}

// A stored sum as a whole number from 0 up. A sum that SQLite carried past the 64-bit range
// became a real number, which would read as a negative one.
qint64 wholeSum(const QVariant& value) {
    if (value.metaType().id() == QMetaType::Double) {
        const double real = value.toDouble();
        // Written as a negation so that a NaN gives 0 as well as a negative number.
        if (!(real > 0)) return 0;
        // Converting a real beyond the qint64 range is undefined, so anything from 9.2e18, just
        // under the limit of about 9.22e18, becomes the maximum; 5e18 converts as it is.
        return real >= 9.2e18 ? std::numeric_limits<qint64>::max() : qint64(real);
    }
    return std::max<qint64>(0, value.toLongLong());
}

// completing() parses these texts with the same format, so the two must change together. UTC keeps
// the moment independent of the machine's time zone.
QString isoUtc(const QDateTime& time) {
    return time.toUTC().toString(Qt::ISODateWithMs);
}

// Each entry upgrades the schema by one version; never edit a released step.
const QStringList& migrationSteps() {
    // An entry's position is the version it starts from: entry 0 takes an empty database to 1,
    // entry 1 takes 1 to 2. migrate() cuts the text at every semicolon, so none may stand inside a
    // literal or a trigger body. A new entry needs kSchemaVersion raised with it.
    static const QStringList steps = {
        QStringLiteral(R"(
            CREATE TABLE processed_tasks (
                operator_addr TEXT NOT NULL,
                task_id TEXT NOT NULL,
                kind TEXT NOT NULL CHECK (kind IN ('pegin', 'pegout')),
                amount INTEGER NOT NULL CHECK (amount >= 0),
                fee INTEGER NOT NULL CHECK (fee >= 0),
                tx_hash TEXT NOT NULL,
                created_at TEXT NOT NULL,
                started_at TEXT NOT NULL,
                completed_at TEXT NOT NULL,
                day TEXT NOT NULL,
                PRIMARY KEY (operator_addr, task_id));
            CREATE INDEX processed_tasks_by_day ON processed_tasks (operator_addr, day);
            CREATE TABLE daily_summary (
                operator_addr TEXT NOT NULL,
                day TEXT NOT NULL,
                pegin_count INTEGER NOT NULL DEFAULT 0,
                pegout_count INTEGER NOT NULL DEFAULT 0,
                earnings INTEGER NOT NULL DEFAULT 0,
                PRIMARY KEY (operator_addr, day));
        )"),
        QStringLiteral(R"(
            CREATE TABLE completing_tasks (
                operator_addr TEXT NOT NULL,
                task_id TEXT NOT NULL,
                kind TEXT NOT NULL CHECK (kind IN ('pegin', 'pegout')),
                amount INTEGER NOT NULL CHECK (amount >= 0),
                tx_hash TEXT NOT NULL,
                created_at TEXT NOT NULL,
                started_at TEXT NOT NULL,
                PRIMARY KEY (operator_addr, task_id));
        )"),
    };
    return steps;
}

} // namespace

// These words are stored in the kind columns, whose CHECK constraints accept no others, and are
// matched again when read, so changing one needs a schema step.
QString taskKindName(TaskKind kind) {
    return kind == TaskKind::Pegin ? QStringLiteral("pegin") : QStringLiteral("pegout");
}

// Each threshold belongs to the class above it: 9,999,999 is Medium and 10,000,000 is Large.
// sizeClassCounts() repeats these bounds in SQL and must stay in step.
SizeClass sizeClassOf(qint64 amount) {
    if (amount >= kLargeFrom) return SizeClass::Large;
    if (amount >= kMediumFrom) return SizeClass::Medium;
    return SizeClass::Small;
}

OperatorStore::OperatorStore(const QString& databasePath)
    : m_connection(QStringLiteral("operator-store-") + QUuid::createUuid().toString()) {
    // Qt keeps connections in a registry by name, and adding a name twice replaces the first, so
    // the random name lets several stores exist in one process.
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    m_db.setDatabaseName(databasePath);
    // The migration script may run while a daemon has the file open.
    m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!m_db.open()) storageFailure(QStringLiteral("opening ") + databasePath, m_db.lastError());
    run(m_db, QStringLiteral("PRAGMA foreign_keys = ON"));
    // A commit is on the disk when it returns (the default journal leaves the folder's entry
    // of a deleted journal to chance), and readers never wait for the writer.
    QSqlQuery mode = run(m_db, QStringLiteral("PRAGMA journal_mode = WAL"));
    if (!mode.next() || mode.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive))
        throw DaemonError(
            ErrorCode::Storage,
            QStringLiteral("database: %1 cannot use a write-ahead log").arg(databasePath));
    run(m_db, QStringLiteral("PRAGMA synchronous = FULL"));
}

OperatorStore::~OperatorStore() {
    m_db.close();
    // removeDatabase() expects no QSqlDatabase object to hold the connection any longer, so the
    // member is replaced by an empty one first.
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connection);
}

int OperatorStore::schemaVersion() {
    run(m_db,
        QStringLiteral("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)"));
    // MAX over an empty table still gives one row, holding NULL, which toInt() reads as 0: a new
    // database is at version 0.
    QSqlQuery query = run(m_db, QStringLiteral("SELECT MAX(version) FROM schema_version"));
    return query.next() ? query.value(0).toInt() : 0;
}

int OperatorStore::synchronousMode() {
    QSqlQuery query = run(m_db, QStringLiteral("PRAGMA synchronous"));
    return query.next() ? query.value(0).toInt() : -1;
}

// Runs the missing steps in one transaction, so a failure at any of them leaves the schema and its
// version as they were. A database at version 1 runs only entry 1 and is then marked 2; one
// already at kSchemaVersion skips the loop.
int OperatorStore::migrate() {
    if (!m_db.transaction()) storageFailure(QStringLiteral("begin"), m_db.lastError());
    try {
        int version = schemaVersion();
        if (version > kSchemaVersion)
            throw DaemonError(ErrorCode::Storage,
                              QStringLiteral("database schema %1 is newer than this daemon (%2)")
                                  .arg(version)
                                  .arg(kSchemaVersion));
        const QStringList& steps = migrationSteps();
        for (; version < kSchemaVersion; ++version) {
            // QtSql runs one statement per exec.
            for (const QString& statement : steps.at(version).split(QLatin1Char(';'))) {
                if (!statement.trimmed().isEmpty()) run(m_db, statement);
            }
            // Replacing the row keeps the table at a single version number.
            run(m_db, QStringLiteral("DELETE FROM schema_version"));
            run(m_db, QStringLiteral("INSERT INTO schema_version (version) VALUES (?)"),
                {version + 1});
        }
        if (!m_db.commit()) storageFailure(QStringLiteral("commit"), m_db.lastError());
        return version;
    } catch (...) {
        m_db.rollback();
        throw;
    }
}

// The first mark for a task stays: a repeat with another transaction hash changes nothing. Fee,
// completion time and day have no column here.
void OperatorStore::markCompleting(const ProcessedTask& task) {
    run(m_db,
        QStringLiteral("INSERT OR IGNORE INTO completing_tasks (operator_addr, task_id, kind, "
                       "amount, tx_hash, created_at, started_at) VALUES (?, ?, ?, ?, ?, ?, ?)"),
        {task.operatorAddress, task.taskId, taskKindName(task.kind), task.amount, task.txHash,
         isoUtc(task.createdAt), isoUtc(task.startedAt)});
}

// Returns the marks in the order they were made. The fee, completedAt and day of each task stay at
// their defaults, so they must be filled in before the task is passed to record().
QList<ProcessedTask> OperatorStore::completing(const QString& operatorAddress) {
    QSqlQuery query = run(m_db,
                          QStringLiteral("SELECT task_id, kind, amount, tx_hash, created_at, "
                                         "started_at FROM completing_tasks WHERE operator_addr = ? "
                                         "ORDER BY rowid"),
                          {operatorAddress});
    QList<ProcessedTask> tasks;
    while (query.next()) {
        ProcessedTask task;
        task.operatorAddress = operatorAddress;
        task.taskId = query.value(0).toString();
        task.kind = query.value(1).toString() == QLatin1String("pegout") ? TaskKind::Pegout
                                                                         : TaskKind::Pegin;
        task.amount = query.value(2).toLongLong();
        task.txHash = query.value(3).toString();
        task.createdAt = QDateTime::fromString(query.value(4).toString(), Qt::ISODateWithMs);
        task.startedAt = QDateTime::fromString(query.value(5).toString(), Qt::ISODateWithMs);
        tasks.append(task);
    }
    return tasks;
}

// Drops a mark without recording the task; record() removes the mark itself. Having no such mark
// is not an error.
void OperatorStore::forgetCompleting(const QString& operatorAddress, const QString& taskId) {
    run(m_db,
        QStringLiteral("DELETE FROM completing_tasks WHERE operator_addr = ? AND task_id = ?"),
        {operatorAddress, taskId});
}

// The range check comes before the transaction, so a refused amount touches nothing. After that
// the task row, the summary and the mark change together or not at all, and an exception from
// beforeCommit also undoes them.
bool OperatorStore::record(const ProcessedTask& task, const std::function<void()>& beforeCommit) {
    if (!isSatoshiAmount(task.amount) || !isSatoshiAmount(task.fee))
        throw DaemonError(ErrorCode::InvalidValue,
                          QStringLiteral("task amount %1 or fee %2 is not an amount of 0 to 21 "
                                         "million coins")
                              .arg(task.amount)
                              .arg(task.fee));
    if (!m_db.transaction()) storageFailure(QStringLiteral("begin"), m_db.lastError());
    try {
        const QString day = task.day.toString(QLatin1String(kDayFormat));
        QSqlQuery insert = run(
            m_db,
            QStringLiteral("INSERT OR IGNORE INTO processed_tasks (operator_addr, task_id, kind, "
                           "amount, fee, tx_hash, created_at, started_at, completed_at, day) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {task.operatorAddress, task.taskId, taskKindName(task.kind), task.amount, task.fee,
             task.txHash, isoUtc(task.createdAt), isoUtc(task.startedAt), isoUtc(task.completedAt),
             day});
        // The primary key makes a repeated task an ignored insert with 0 rows affected, which is
        // what keeps the summary from counting it again.
        const bool inserted = insert.numRowsAffected() == 1;
        if (inserted) {
            QSqlQuery earned = run(m_db,
                                   QStringLiteral("SELECT earnings FROM daily_summary WHERE "
                                                  "operator_addr = ? AND day = ?"),
                                   {task.operatorAddress, day});
            const qint64 before = earned.next() ? wholeSum(earned.value(0)) : 0;
            earned.finish();
            qint64 sum = 0;
            // Tested here because SQLite would not refuse the addition below but turn the sum into
            // a real number and lose exact satoshis.
            if (__builtin_add_overflow(before, task.fee, &sum))
                throw DaemonError(ErrorCode::Storage,
                                  QStringLiteral("the earnings of %1 would overflow").arg(day));
            const bool pegin = task.kind == TaskKind::Pegin;
            // The first task of a day inserts the row and later ones add to it: a pegin with fee
            // 300 on a day at 2 pegins and 700 earned leaves 3 and 1000.
            run(m_db,
                QStringLiteral("INSERT INTO daily_summary (operator_addr, day, pegin_count, "
                               "pegout_count, earnings) VALUES (?, ?, ?, ?, ?) "
                               "ON CONFLICT (operator_addr, day) DO UPDATE SET "
                               "pegin_count = pegin_count + excluded.pegin_count, "
                               "pegout_count = pegout_count + excluded.pegout_count, "
                               "earnings = earnings + excluded.earnings"),
                {task.operatorAddress, day, pegin ? 1 : 0, pegin ? 0 : 1, task.fee});
        }
        // Runs for an already recorded task too, so a leftover mark does not come back from
        // completing().
        run(m_db,
            QStringLiteral("DELETE FROM completing_tasks WHERE operator_addr = ? AND task_id = ?"),
            {task.operatorAddress, task.taskId});
        if (beforeCommit) beforeCommit();
        if (!m_db.commit()) storageFailure(QStringLiteral("commit"), m_db.lastError());
        return inserted;
    } catch (...) {
        m_db.rollback();
        throw;
    }
}

// With 100 earned today, 50 earlier this month and 25 last month, the result is today 100, month
// 150, total 175. The total has no date limit.
Earnings OperatorStore::earnings(const QString& operatorAddress, QDate today) {
    const QString day = today.toString(QLatin1String(kDayFormat));
    const QString monthStart =
        QDate(today.year(), today.month(), 1).toString(QLatin1String(kDayFormat));
    // Added up here rather than by SQL, whose sum of integers turns into a real number or an
    // error past the 64-bit range: the figures stop at the largest number instead.
    QSqlQuery query = run(m_db,
                          QStringLiteral("SELECT day, earnings FROM daily_summary "
                                         "WHERE operator_addr = ?"),
                          {operatorAddress});
    const auto add = [](qint64& sum, qint64 value) {
        if (__builtin_add_overflow(sum, value, &sum)) sum = std::numeric_limits<qint64>::max();
    };
    Earnings result;
    while (query.next()) {
        const QString rowDay = query.value(0).toString();
        const qint64 earned = wholeSum(query.value(1));
        add(result.total, earned);
        if (rowDay >= monthStart && rowDay <= day) add(result.month, earned);
        if (rowDay == day) add(result.today, earned);
    }
    return result;
}

QList<DayCount> OperatorStore::dailyCounts(const QString& operatorAddress, QDate today, int days) {
    QList<DayCount> result;
    if (days <= 0) return result;
    // Both ends count, hence the minus one: 7 days start 6 days before today.
    const QDate first = today.addDays(-(days - 1));
    QSqlQuery query = run(m_db,
                          QStringLiteral("SELECT day, pegin_count, pegout_count FROM daily_summary "
                                         "WHERE operator_addr = ? AND day >= ? AND day <= ?"),
                          {operatorAddress, first.toString(QLatin1String(kDayFormat)),
                           today.toString(QLatin1String(kDayFormat))});
    QHash<QString, DayCount> found;
    while (query.next()) {
        DayCount count;
        count.pegin = query.value(1).toLongLong();
        count.pegout = query.value(2).toLongLong();
        found.insert(query.value(0).toString(), count);
    }
    for (int i = 0; i < days; ++i) {
        const QDate day = today.addDays(-i);
        // A day without a row yields a DayCount of zeros, whose date is then set below.
        DayCount count = found.value(day.toString(QLatin1String(kDayFormat)));
        count.day = day;
        result.append(count);
    }
    return result;
}

// Adds up the daily rows instead of counting tasks; record() keeps the two in step. COALESCE turns
// the NULL sum of an operator without rows into 0.
KindCounts OperatorStore::totals(const QString& operatorAddress) {
    QSqlQuery query = run(m_db,
                          QStringLiteral("SELECT COALESCE(SUM(pegin_count), 0), "
                                         "COALESCE(SUM(pegout_count), 0) FROM daily_summary "
                                         "WHERE operator_addr = ?"),
                          {operatorAddress});
    KindCounts counts;
    if (query.next()) {
        counts.pegin = query.value(0).toLongLong();
        counts.pegout = query.value(1).toLongLong();
    }
    return counts;
}

std::array<qint64, 3> OperatorStore::sizeClassCounts(const QString& operatorAddress,
                                                     TaskKind kind) {
    // A CASE that does not match gives NULL, which SUM skips, so each sum counts one class. The
    // columns follow the order of SizeClass, and both thresholds are bound twice because the
    // middle class has two bounds.
    QSqlQuery query = run(
        m_db,
        QStringLiteral("SELECT "
                       "COALESCE(SUM(CASE WHEN amount < ? THEN 1 END), 0), "
                       "COALESCE(SUM(CASE WHEN amount >= ? AND amount < ? THEN 1 END), 0), "
                       "COALESCE(SUM(CASE WHEN amount >= ? THEN 1 END), 0) "
                       "FROM processed_tasks WHERE operator_addr = ? AND kind = ?"),
        {kMediumFrom, kMediumFrom, kLargeFrom, kLargeFrom, operatorAddress, taskKindName(kind)});
    std::array<qint64, 3> counts{};
    if (query.next()) {
        for (int i = 0; i < 3; ++i)
            counts[size_t(i)] = query.value(i).toLongLong();
    }
    return counts;
}

} // namespace ombrix::daemon
