/*
 * Works off an operator's bridge tasks in timed rounds. A tick refreshes the stake status, fetches
 * tasks if intake and stake allow it, moves the pending tasks on by one step and completes the due
 * ones one after another. A completion goes through a fixed order: mark in the store, call to the
 * bridge, record in the store, removal from m_pending. The coroutines give up control at each
 * co_await, and setOperator may run meanwhile; they therefore carry the generation they began with
 * and compare it before they touch the shared state again.
 */
#include "task_worker.h"

#include "bridge_client.h"
#include "daemon_config.h"
#include "daemon_error.h"
#include "daemon_log.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

#include <cstdio>
#include <cstdlib>

namespace ombrix::daemon {

Q_LOGGING_CATEGORY(lcWorker, "operator.worker")

namespace {

const QString kCommitteeSigned = QStringLiteral("CommitteeSigned");

// Built outside the coroutines: GCC 12 miscompiles braced lists that live across a co_await.
QJsonObject stakeQuery(const QString& operatorAddress) {
    return {{QStringLiteral("operator_addr"), operatorAddress}};
}

QJsonArray fetchParams(const QString& operatorAddress, int max) {
    return QJsonArray{QJsonObject{{QStringLiteral("operator_addr"), operatorAddress},
                                  {QStringLiteral("max"), max}}};
}

QJsonArray completeParams(const QString& operatorAddress, const QString& taskId) {
    return QJsonArray{QJsonObject{{QStringLiteral("operator_addr"), operatorAddress},
                                  {QStringLiteral("task_id"), taskId}}};
}

// A value of a reply as its JSON text, for a log line.
QString jsonText(const QJsonValue& value) {
    // QJsonDocument takes only an array or an object at the top, so the value is wrapped in an
    // array and the brackets are cut off again: [12] becomes 12.
    const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return logText(text.mid(1, text.size() - 2));
}

bool isTxHash(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-fA-F]{64}$"));
    return pattern.match(text).hasMatch();
}

} // namespace

// The config, the bridge and the store are kept as references, so they must outlive the worker.
TaskWorker::TaskWorker(const DaemonConfig& config, BridgeClient& bridge, OperatorStore& store,
                       QObject* parent)
    : QObject(parent), m_config(config), m_bridge(bridge), m_store(store) {
    // A pace of 0 would give a zero interval, with which QTimer fires whenever the event loop is
    // idle; it is raised to 1 ms.
    m_timer.setInterval(std::max(1, int(config.paceSeconds * 1000)));
    connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
}

void TaskWorker::start() {
    m_timer.start();
}

void TaskWorker::setOperator(const QString& mainAddress) {
    // Setting the same operator again keeps its tasks and leaves intake as it is.
    if (mainAddress == m_operator) return;
    // A counter and not the address marks stale replies: after a change from A to B and back to A
    // the address matches again, but the generation has grown by 2. m_busy is left alone, since a
    // suspended round still holds it and clears it when it ends.
    ++m_generation;
    m_operator = mainAddress;
    m_intake = false;
    m_pending.clear();
    m_stakeStatus.clear();
    m_stakeAmount = 0;
    m_lastProblem.clear();
    if (mainAddress.isEmpty()) return;
    try {
        for (const ProcessedTask& done : m_store.completing(mainAddress)) {
            PendingTask task;
            task.taskId = done.taskId;
            task.kind = done.kind;
            task.amount = done.amount;
            task.txHash = done.txHash;
            task.createdAt = done.createdAt;
            task.startedAt = done.startedAt;
            task.updatedAt = QDateTime::currentDateTimeUtc();
            // Starts with all steps done, so the next tick completes it whatever the intake or the
            // stake status, and already marked, so completeTask goes straight to the bridge.
            task.step = m_config.stepsPerTask;
            task.marked = true;
            qCInfo(lcWorker).noquote() << "completing again" << logText(task.taskId);
            m_pending.append(task);
        }
    } catch (const DaemonError& error) {
        logProblem(QStringLiteral("cannot read the unrecorded completions: ") + error.message());
    }
}

QList<PendingTask> TaskWorker::pending(TaskKind kind) const {
    QList<PendingTask> result;
    for (const PendingTask& task : m_pending) {
        if (task.kind == kind) result.append(task);
    }
    return result;
}

void TaskWorker::logProblem(const QString& text) {
    // A bridge that stays down would otherwise fill the log at every step.
    if (text == m_lastProblem) return;
    // Only the last text is compared, so two problems that alternate are both logged each time. A
    // recorded completion or a new operator clears it, and the same problem is then logged afresh.
    m_lastProblem = text;
    qCWarning(lcWorker).noquote() << logText(text);
}

void TaskWorker::noteStake(const QJsonValue& result) {
    const QJsonArray stakes = result.toArray();
    // toArray turns a reply that is no array into an empty one, so such a reply also counts as no
    // stake.
    if (stakes.isEmpty()) {
        m_stakeStatus = QStringLiteral("None");
        m_stakeAmount = 0;
        return;
    }
    // The newest stake is the operator's current one.
    const QJsonObject latest = stakes.last().toObject();
    const QString status = latest.value(QStringLiteral("stake_status")).toString();
    if (status != m_stakeStatus) qCInfo(lcWorker).noquote() << "stake status" << logText(status);
    m_stakeStatus = status;
    m_stakeAmount = latest.value(QStringLiteral("amount")).toInteger(0);
    // The status is already stored here; a malformed amount is shown as 0 but does not keep tasks
    // from being fetched.
    if (!isSatoshiAmount(m_stakeAmount)) {
        logProblem(QStringLiteral("the bridge sent a malformed stake amount: ") +
                   QString::number(m_stakeAmount));
        m_stakeAmount = 0;
    }
}

QCoro::Task<> TaskWorker::tick() {
    // The timer keeps firing while a round waits for the bridge; those ticks return here, so
    // rounds do not overlap.
    if (m_busy || m_operator.isEmpty()) co_return;
    m_busy = true;
    const quint64 generation = m_generation;
    co_await refreshStake(generation);
    // If the refresh failed, m_stakeStatus still holds the last known answer, and fetching goes by
    // that. Intake that is off skips this block alone; the steps below go on.
    if (generation == m_generation && m_intake && m_stakeStatus == kCommitteeSigned &&
        m_pending.size() < m_config.fetchMax)
        co_await fetchTasks(generation);

    if (generation == m_generation) {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // The ids are collected first because completeTask suspends and erases from m_pending,
        // which would invalidate a loop over the list itself.
        QStringList due;
        for (PendingTask& task : m_pending) {
            // A task takes its first step in the round that fetched it: with 3 steps it is due in
            // the third round. If its completion fails it stays at 3 and is due again in each
            // later round.
            if (task.step < m_config.stepsPerTask) {
                ++task.step;
                task.updatedAt = now;
            }
            if (task.step >= m_config.stepsPerTask) due.append(task.taskId);
        }
        for (const QString& taskId : due) {
            if (generation != m_generation) break;
            co_await completeTask(generation, taskId);
        }
    }
    m_busy = false;
}

QCoro::Task<> TaskWorker::refreshStake(quint64 generation) {
    try {
        const QJsonValue result = co_await m_bridge.call(
            QStringLiteral("bridge_queryOperatorStakeStatus"), stakeQuery(m_operator));
        // A late reply about the previous operator must not become the stake of the new one.
        if (generation == m_generation) noteStake(result);
    } catch (const DaemonError& error) {
        logProblem(QStringLiteral("stake status unknown: ") + error.message());
    }
}

QCoro::Task<> TaskWorker::fetchTasks(quint64 generation) {
    QJsonValue result;
    try {
        result = co_await m_bridge.call(QStringLiteral("bridge_operatorFetchTasks"),
                                        fetchParams(m_operator, m_config.fetchMax));
    } catch (const DaemonError& error) {
        logProblem(QStringLiteral("cannot fetch tasks: ") + error.message());
        co_return;
    }
    if (generation != m_generation) co_return;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const QJsonValue& value : result.toArray()) {
        // fetchMax limits the tasks in hand, not only the reply: with a limit of 5 and 4 pending,
        // the bridge is asked for 5 but one new task is taken.
        if (m_pending.size() >= m_config.fetchMax) break;
        const QJsonObject object = value.toObject();
        PendingTask task;
        // Going through QVariant accepts the id as a string or as a number: 17 becomes "17".
        task.taskId = object.value(QStringLiteral("task_id")).toVariant().toString();
        const QString kind = object.value(QStringLiteral("kind")).toString();
        task.amount = object.value(QStringLiteral("amount")).toInteger(-1);
        task.txHash = object.value(QStringLiteral("tx_hash")).toString();
        task.createdAt = QDateTime::fromString(
            object.value(QStringLiteral("created_at")).toString(), Qt::ISODateWithMs);
        if (task.taskId.isEmpty() ||
            (kind != QLatin1String("pegin") && kind != QLatin1String("pegout")) ||
            task.amount <= 0 || task.amount > kMaxSatoshis || !isTxHash(task.txHash)) {
            logProblem(QStringLiteral("ignored a malformed task from the bridge"));
            continue;
        }
        // An id already in hand is skipped, so that its step count, refusals and mark are kept and
        // it is not completed twice.
        const bool known =
            std::any_of(m_pending.cbegin(), m_pending.cend(),
                        [&](const PendingTask& t) { return t.taskId == task.taskId; });
        if (known) continue;
        task.kind = kind == QLatin1String("pegin") ? TaskKind::Pegin : TaskKind::Pegout;
        if (!task.createdAt.isValid()) task.createdAt = now;
        task.startedAt = now;
        task.updatedAt = now;
        qCInfo(lcWorker).noquote() << "took task" << logText(task.taskId) << kind << task.amount;
        m_pending.append(task);
    }
}

// taskId is passed by value, so the coroutine owns it across its suspension. find looks the task
// up anew each time, since an iterator into m_pending may not survive a co_await.
QCoro::Task<> TaskWorker::completeTask(quint64 generation, QString taskId) {
    auto find = [this, &taskId] {
        return std::find_if(m_pending.begin(), m_pending.end(),
                            [&](const PendingTask& t) { return t.taskId == taskId; });
    };
    // Takes the operator from m_operator, so it may only be used while the generation is known to
    // be current.
    auto record = [this](const PendingTask& task) {
        ProcessedTask done;
        done.operatorAddress = m_operator;
        done.taskId = task.taskId;
        done.kind = task.kind;
        done.amount = task.amount;
        done.txHash = task.txHash;
        done.createdAt = task.createdAt;
        done.startedAt = task.startedAt;
        return done;
    };
    {
        auto it = find();
        if (it == m_pending.end()) co_return;
        if (!it->marked) {
            try {
                m_store.markCompleting(record(*it));
                it->marked = true;
            } catch (const DaemonError& error) {
                // Completed without a mark, a stop before the record would lose what the
                // bridge paid: the task waits until the store can be written again.
                logProblem(QStringLiteral("task %1 waits: its completion cannot be noted: %2")
                               .arg(taskId, error.message()));
                co_return;
            }
        }
    }
    QJsonValue result;
    try {
        result = co_await m_bridge.call(QStringLiteral("bridge_operatorCompleteTask"),
                                        completeParams(m_operator, taskId));
    } catch (const DaemonError& error) {
        if (generation != m_generation) co_return;
        logProblem(QStringLiteral("cannot complete task %1: %2").arg(taskId, error.message()));
        // The bridge may be down for a while; a task it refuses again and again is dropped.
        auto it = find();
        // Only a refusal by the bridge counts, not a failed connection. The count is kept between
        // rounds, and the third refusal drops the task.
        if (error.code() == ErrorCode::BridgeRefused && it != m_pending.end() &&
            ++it->refusals >= kMaxRefusals) {
            qCWarning(lcWorker).noquote() << "dropped task" << logText(taskId);
            m_pending.erase(it);
            // Without this the mark would stay in the store, and setOperator would queue the
            // dropped task again.
            forgetCompleting(taskId);
        }
        co_return;
    }
    crashPoint(QStringLiteral("complete"));
    // If the operator changed meanwhile, the mark stays in the store, and the completion is asked
    // for again once that operator is set again.
    if (generation != m_generation) co_return;
    auto it = find();
    if (it == m_pending.end()) co_return;

    const QJsonObject object = result.toObject();
    // An amount that is absent or no whole number falls back to the task's own. An absent or null
    // fee means 0, but any other fee that is no whole number becomes -1 for the check below.
    const qint64 amount = object.value(QStringLiteral("amount")).toInteger(it->amount);
    const QJsonValue feeValue = object.value(QStringLiteral("fee"));
    const qint64 fee = feeValue.isUndefined() || feeValue.isNull() ? 0 : feeValue.toInteger(-1);
    if (!isSatoshiAmount(amount) || !isSatoshiAmount(fee)) {
        // Three fees of 9e18 once made the earnings negative. Such a reply is not recorded; a
        // bridge that keeps sending it gets the task dropped like one it keeps refusing.
        logProblem(QStringLiteral("the bridge sent a malformed completion of task %1: amount "
                                  "%2, fee %3")
                       .arg(logText(taskId), jsonText(object.value(QStringLiteral("amount"))),
                            jsonText(feeValue)));
        // Shares its count with the refusals above: two refusals and one malformed reply drop the
        // task as well.
        if (++it->refusals >= kMaxRefusals) {
            qCWarning(lcWorker).noquote() << "dropped task" << logText(taskId);
            m_pending.erase(it);
            forgetCompleting(taskId);
        }
        co_return;
    }
    const PendingTask task = *it;

    ProcessedTask done = record(task);
    done.amount = amount;
    done.fee = fee;
    done.completedAt = QDateTime::currentDateTimeUtc();
    // The day is the local date while completedAt is UTC: at UTC+2, a completion at 23:30 UTC
    // belongs to the next day.
    done.day = QDate::currentDate();
    try {
        m_store.record(done, [this] { crashPoint(QStringLiteral("record")); });
        // Reached only when the record did not throw. No co_await lies between the last check and
        // this find, so the task is still in the list.
        m_pending.erase(find());
        m_lastProblem.clear();
        qCInfo(lcWorker).noquote() << "completed task" << logText(done.taskId)
                                   << taskKindName(done.kind) << done.amount << "fee" << done.fee;
    } catch (const DaemonError& error) {
        // Still marked and still in hand: the next round asks the bridge again, which answers
        // a repeated completion with what it paid.
        logProblem(QStringLiteral("task %1 completed but not yet recorded: %2")
                       .arg(done.taskId, error.message()));
    }
}

void TaskWorker::forgetCompleting(const QString& taskId) {
    try {
        m_store.forgetCompleting(m_operator, taskId);
    } catch (const DaemonError& storage) {
        // A failure is only logged: the mark then remains, and the task comes back when the
        // operator is next set.
        logProblem(QStringLiteral("cannot forget task %1: %2").arg(taskId, storage.message()));
    }
}

void TaskWorker::crashPoint(const QString& name) const {
    if (m_config.faults.at(name) != FaultPlan::Mode::Exit) return;
    printLine(QStringLiteral("fault: the daemon ends at ") + name, stderr);
    // _Exit runs no destructors or exit handlers and need not flush streams, which imitates a
    // sudden stop; the message is therefore flushed by hand.
    std::fflush(nullptr);
    std::_Exit(1);
}

} // namespace ombrix::daemon
