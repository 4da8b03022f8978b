#pragma once

#include "bridge_client.h"
#include "daemon_config.h"
#include "operator_key_set.h"
#include "operator_store.h"
#include "rsa_key_pair.h"
#include "task_worker.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>

#include <optional>

class QNetworkAccessManager;

namespace ombrix::daemon {

// What the operator API does, endpoint by endpoint. Each returns the reply's "data" (an object,
// or null for nothing) and throws DaemonError to refuse.
class OperatorService {
public:
    OperatorService(const DaemonConfig& config, RsaKeyPair rsa, OperatorStore& store,
                    QNetworkAccessManager* network);

    void start();
    TaskWorker& worker() { return m_worker; }

    QJsonValue publicKey() const;
    QJsonValue setEncryptedKeys(const EncryptedKeys& keys);
    QCoro::Task<QJsonValue> stake();
    QCoro::Task<QJsonValue> unstake(QString operatorAddress);
    QCoro::Task<QJsonValue> pause();
    QCoro::Task<QJsonValue> resume();
    QCoro::Task<QJsonValue> submitAmountRange(QString address, qint64 maxSupport,
                                              qint64 minSupport);
    QCoro::Task<QJsonValue> collectUtxos(QString receiverAddress);

    QJsonValue earnings();
    QJsonValue processingStats();
    QCoro::Task<QJsonValue> addressBalanceDetails();
    QJsonValue addressUtxoStats();
    QJsonValue pendingTasks(TaskKind kind);

private:
    // Clears the money action under way when the action ends, however it ends.
    class MoneyActionHold {
    public:
        explicit MoneyActionHold(QString& action) : m_action(action) {}
        ~MoneyActionHold() { m_action.clear(); }
        MoneyActionHold(const MoneyActionHold&) = delete;
        MoneyActionHold& operator=(const MoneyActionHold&) = delete;

    private:
        QString& m_action;
    };

    // A stake, unstake or withdrawal goes to the bridge only while none other is under way:
    // throws ActionUnderWay otherwise, and names this one the action under way.
    void claimMoneyAction(const QString& action);
    const OperatorKeySet& requireKeys() const;
    void requireOwnAddress(const QString& address, const QString& member) const;
    QCoro::Task<> setActive(bool active);

    const DaemonConfig& m_config;
    RsaKeyPair m_rsa;
    OperatorStore& m_store;
    BridgeClient m_bridge;
    TaskWorker m_worker;
    std::optional<OperatorKeySet> m_keys;
    QString m_moneyAction; // "" when none is under way
};

} // namespace ombrix::daemon
