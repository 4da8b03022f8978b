#pragma once

#include "operator_store.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

namespace ombrix::daemon {

class BridgeClient;
struct DaemonConfig;

struct PendingTask {
    QString taskId;
    TaskKind kind = TaskKind::Pegin;
    qint64 amount = 0;
    QString txHash;
    QDateTime createdAt;
    QDateTime startedAt;
    QDateTime updatedAt;
    int step = 0;
    int refusals = 0;
    bool marked = false; // its completion is noted in the store
};

// Takes tasks from the bridge while intake is on and the stake is signed, works each off over
// a few paced steps, completes it at the bridge and records it. Paused intake still finishes
// the tasks already taken. A completion is noted in the store before the bridge is asked, so
// one that a stop cut off before its record is asked again (the bridge answers a repeated
// completion with what it paid) once the operator's keys are back.
class TaskWorker : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxRefusals = 3;

    TaskWorker(const DaemonConfig& config, BridgeClient& bridge, OperatorStore& store,
               QObject* parent = nullptr);

    void start();

    // A new operator (or none, with ""): forgets the previous one's tasks and stops intake;
    // the new one's completions that were never recorded are due at once.
    void setOperator(const QString& mainAddress);
    const QString& operatorAddress() const { return m_operator; }

    void setIntake(bool on) { m_intake = on; }
    bool intake() const { return m_intake; }

    QList<PendingTask> pending(TaskKind kind) const;

    // Last stake status the bridge reported ("" before the first answer) and its amount.
    const QString& stakeStatus() const { return m_stakeStatus; }
    qint64 stakeAmount() const { return m_stakeAmount; }
    void noteStake(const QJsonValue& stakeStatusResult);

    // One round of work; public so a caller can drive it without waiting for the timer.
    QCoro::Task<> tick();

private:
    void logProblem(const QString& text);
    QCoro::Task<> refreshStake(quint64 generation);
    QCoro::Task<> fetchTasks(quint64 generation);
    QCoro::Task<> completeTask(quint64 generation, QString taskId);
    // A dropped task is no longer asked for at the next start.
    void forgetCompleting(const QString& taskId);
    // The daemon ends here when its fault plan says "<name>:exit" (tests of a stop at that
    // point: "complete" after the bridge paid, "record" inside the record's transaction).
    void crashPoint(const QString& name) const;

    const DaemonConfig& m_config;
    BridgeClient& m_bridge;
    OperatorStore& m_store;
    QTimer m_timer;
    QString m_operator;
    quint64 m_generation = 0; // bumped on every operator change; stale replies are dropped
    bool m_intake = false;
    bool m_busy = false;
    QString m_stakeStatus;
    qint64 m_stakeAmount = 0;
    QList<PendingTask> m_pending;
    QString m_lastProblem;
};

} // namespace ombrix::daemon
