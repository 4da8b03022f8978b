#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <array>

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
class OperatorStore {
public:
    static constexpr int kSchemaVersion = 1;

    explicit OperatorStore(const QString& databasePath);
    ~OperatorStore();
    OperatorStore(const OperatorStore&) = delete;
    OperatorStore& operator=(const OperatorStore&) = delete;

    // Creates or upgrades the schema; safe to repeat. Returns the schema version.
    int migrate();
    int schemaVersion();

    // False when this task was already recorded (nothing is counted twice).
    bool record(const ProcessedTask& task);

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
