#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <array>
#include <functional>

namespace ombrix::daemon {

enum class TaskKind { Pegin, Pegout };

QString taskKindName(TaskKind kind);

// UTXO size classes of the withdraw address, by amount in satoshis.
enum class SizeClass { Small, Medium, Large };
inline constexpr qint64 kMediumFrom = 1'000'000; // 0.01 coin
inline constexpr qint64 kLargeFrom = 10'000'000; // 0.1 coin
SizeClass sizeClassOf(qint64 amount);

// Every satoshi there will ever be: 21 million coins. An amount or fee beyond it, or below
// zero, is no amount at all.
inline constexpr qint64 kMaxSatoshis = 2'100'000'000'000'000;
inline bool isSatoshiAmount(qint64 value) {
    return value >= 0 && value <= kMaxSatoshis;
}

struct ProcessedTask {
    QString operatorAddress;
    QString taskId;
    TaskKind kind = TaskKind::Pegin;
    qint64 amount = 0;
    qint64 fee = 0;
    QString txHash;
    QDateTime createdAt;
    QDateTime startedAt;
    QDateTime completedAt;
    QDate day; // the local day the task was completed on
};

struct Earnings {
    qint64 today = 0;
    qint64 month = 0;
    qint64 total = 0;
};

struct DayCount {
    QDate day;
    qint64 pegin = 0;
    qint64 pegout = 0;
    qint64 total() const { return pegin + pegout; }
};

struct KindCounts {
    qint64 pegin = 0;
    qint64 pegout = 0;
    qint64 total() const { return pegin + pegout; }
};

// Processed work in SQLite, per operator address. Throws DaemonError(Storage) on failure.
// The database runs in WAL mode with full syncs: a commit that returned survives a power cut.
class OperatorStore {
public:
    static constexpr int kSchemaVersion = 2;

    explicit OperatorStore(const QString& databasePath);
    ~OperatorStore();
    OperatorStore(const OperatorStore&) = delete;
    OperatorStore& operator=(const OperatorStore&) = delete;

    // Creates or upgrades the schema; safe to repeat. Returns the schema version.
    int migrate();
    int schemaVersion();
    // PRAGMA synchronous of the store's connection (2: FULL).
    int synchronousMode();

    // Noted before the bridge is asked to complete a task, so that a daemon stopped before
    // its record asks again rather than losing what the bridge paid. Repeating is harmless.
    void markCompleting(const ProcessedTask& task);
    // The tasks of this operator whose completion was asked but never recorded.
    QList<ProcessedTask> completing(const QString& operatorAddress);
    void forgetCompleting(const QString& operatorAddress, const QString& taskId);

    // Records the task and forgets its completion mark, in one transaction. False when this
    // task was already recorded (nothing is counted twice). beforeCommit runs inside the
    // transaction (a test's crash point).
    bool record(const ProcessedTask& task, const std::function<void()>& beforeCommit = {});

    Earnings earnings(const QString& operatorAddress, QDate today);
    // `days` entries, newest first, ending today; days without work count 0.
    QList<DayCount> dailyCounts(const QString& operatorAddress, QDate today, int days);
    KindCounts totals(const QString& operatorAddress);
    // Processed tasks of one kind in each size class (small, medium, large).
    std::array<qint64, 3> sizeClassCounts(const QString& operatorAddress, TaskKind kind);

private:
    QSqlDatabase m_db;
    QString m_connection;
};

} // namespace ombrix::daemon
