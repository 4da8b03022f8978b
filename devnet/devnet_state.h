#pragma once

#include "devnet_result.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>
#include <optional>

namespace devnet {

enum class StakeStatus {
    StakeSubmitted,
    StakeConfirmed,
    CommitteeSigned,
    PeginToBeFinished,
    PegoutToBeFinished,
    UnstakeToBeSubmitted,
    UnstakeSubmitted,
    UnstakeSubmittedFailed,
    Unstaked,
};

QString stakeStatusName(StakeStatus status);
std::optional<StakeStatus> stakeStatusFromName(const QString& name);

struct BridgeLimits {
    qint64 minPegin = 100000;
    qint64 maxPegin = 100000000;
    qint64 minPegout = 100000;
    qint64 maxPegout = 100000000;
};

struct Registration {
    QString invitationCode;
    QString authAddress;
    QString peginAddress;
    QString pegoutAddress;
    QString publicKey;
};

// The whole bridge, explorer and ledger of the devnet, without any I/O. Time passes only
// through advance(), so every walk can be driven step by step.
class DevnetState {
public:
    static constexpr qint64 kDefaultStakeAmount = 100000000;
    static constexpr qint64 kMaxSupply = 2100000000000000;
    static constexpr int kMaxPendingTasks = 10;
    static constexpr int kMaxFetch = 100;

    explicit DevnetState(qint64 stakeAmount = kDefaultStakeAmount,
                         std::optional<quint32> seed = std::nullopt);

    qint64 stakeAmount() const { return m_stakeAmount; }
    // A new stake is committee-signed at once rather than one step per advance: a client that
    // asks right after staking sees it confirmed.
    void setStakesConfirmAtOnce(bool atOnce) { m_stakesConfirmAtOnce = atOnce; }
    // Bumped by every change, so a caller can tell when to save.
    quint64 revision() const { return m_revision; }
    int step() const { return m_step; }

    // Invitations
    QString createInvitation();
    DevnetResult revokeInvitation(const QString& code);
    QStringList unusedInvitations() const;
    DevnetResult invitationStatus(const QString& code) const;

    // Bridge methods the application calls
    DevnetResult registerOperator(const Registration& registration);
    DevnetResult operatorInfo(const QString& authAddress) const;
    QJsonObject bridgeLimits() const;
    QJsonArray stakeRecords(const QString& authAddress) const;

    // Operator-facing methods
    DevnetResult stake(const QString& authAddress, const QString& peginAddress,
                       const QString& pegoutAddress);
    DevnetResult unstake(const QString& authAddress);
    DevnetResult setAmountRange(const QString& authAddress, qint64 minAmount, qint64 maxAmount);
    DevnetResult setActive(const QString& authAddress, bool active);
    DevnetResult fetchTasks(const QString& authAddress, int max) const;
    DevnetResult completeTask(const QString& authAddress, const QString& taskId);
    DevnetResult withdraw(const QString& authAddress, const QStringList& addresses,
                          const QString& receiver);

    // Scenario controls
    DevnetResult fund(const QString& address, qint64 amount);
    DevnetResult slash(const QString& authAddress);
    DevnetResult failUnstake(const QString& authAddress);
    DevnetResult setLimits(const BridgeLimits& limits);
    const BridgeLimits& limits() const { return m_limits; }

    // One step of time: every stake and unstake walk moves on, eligible operators get tasks.
    void advance();

    // Explorer
    qint64 balance(const QString& address) const { return m_balances.value(address, 0); }
    int txCount(const QString& address) const { return m_txCounts.value(address, 0); }
    QJsonObject explorerAddress(const QString& address) const;
    // A transaction the devnet knows of, as {"txid","kind","amount","status"}; empty if unknown.
    QJsonObject transaction(const QString& txid) const;

    std::optional<StakeStatus> stakeStatus(const QString& authAddress) const;

    QJsonObject toJson() const;
    // Replaces the whole state; on failure the state is left unchanged.
    bool loadJson(const QJsonObject& json, QString* error);

private:
    struct Invitation {
        QString code;
        bool revoked = false;
        int operatorId = 0;
    };
    struct Stake {
        QString txid;
        StakeStatus status = StakeStatus::StakeSubmitted;
        qint64 amount = 0;
    };
    struct Operator {
        int id = 0;
        QString invitationCode;
        QString authAddress;
        QString peginAddress;
        QString pegoutAddress;
        QString publicKey;
        qint64 minSupport = 0;
        qint64 maxSupport = 0;
        bool active = false;
        bool slashed = false;
        bool quit = false;
        std::optional<Stake> stake;
    };
    struct Task {
        QString id;
        int operatorId = 0;
        QString kind;
        qint64 amount = 0;
        QString txHash;
        QString createdAt;
    };
    struct Transaction {
        QString txid;
        QString kind;
        qint64 amount = 0;
        int operatorId = 0;
    };
    // What a completion paid, so that the same completion asked again pays nothing more.
    struct CompletedTask {
        int operatorId = 0;
        qint64 amount = 0;
        qint64 fee = 0;
    };
    // One change of one balance: what moved it (kind) and which stake, task or transfer (ref).
    struct LedgerEntry {
        QString kind;
        QString ref;
        int operatorId = 0;
        QString address;
        qint64 delta = 0;
    };

    Operator* findOperator(const QString& authAddress);
    const Operator* findOperator(const QString& authAddress) const;
    Invitation* findInvitation(const QString& code);
    const Invitation* findInvitation(const QString& code) const;
    static bool stakeActive(const Operator& op);
    static bool eligibleForTasks(const Operator& op);
    QJsonObject operatorAddresses(const Operator& op) const;
    QString randomHex(int bytes);
    qint64 randomAmount(qint64 lo, qint64 hi);
    void recordTransaction(const QString& txid, const QString& kind, qint64 amount, int operatorId,
                           const QStringList& addresses);
    void move(const QString& address, qint64 delta, const QString& kind, const QString& ref,
              int operatorId);
    void dropOpenTasks(int operatorId, const QString& kind);
    qint64 reservedPegout(int operatorId) const;
    bool generateTask(Operator& op);
    void touch() { ++m_revision; }

    qint64 m_stakeAmount;
    bool m_stakesConfirmAtOnce = false;
    QRandomGenerator m_random;
    quint64 m_revision = 0;
    int m_step = 0;
    int m_nextOperatorId = 1;
    int m_nextTaskId = 1;
    BridgeLimits m_limits;
    QList<Invitation> m_invitations;
    QList<Operator> m_operators;
    QList<Task> m_tasks;
    QHash<QString, Transaction> m_transactions;
    QHash<QString, CompletedTask> m_completedTasks; // by task id
    QList<LedgerEntry> m_ledger;
    QHash<QString, qint64> m_balances;
    QHash<QString, int> m_txCounts;
};

} // namespace devnet
