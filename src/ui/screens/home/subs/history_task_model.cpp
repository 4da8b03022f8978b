/*
 * Turns a payload of pending tasks into a read-only table with one row per task and a fixed set of
 * columns. Loading and clearing swap the whole list inside a model reset, so attached views drop
 * their old rows together. Cell texts are not stored but made in data whenever a view asks.
 */
#include "ui/screens/home/subs/history_task_model.h"

#include "common/display_text.h"
#include "common/number_format.h"
#include "platform/scheduler.h"
#include "ui/ui_utils/image_util.h"

HistoryTaskModel::HistoryTaskModel(QObject* parent) : QAbstractTableModel(parent) {}

void HistoryTaskModel::load(const QVariantMap& payload, bool pegouts) {
    PendingTaskList tasks;
    try {
        // Read into a local before the reset begins, so a payload that throws can't leave the
        // model halfway through one.
        tasks = PendingTaskList::read(payload);
    } catch (...) {
        clear();
        throw;
    }
    beginResetModel();
    m_tasks = std::move(tasks);
    // Set inside the same reset as the tasks, so the Type text matches the rows it is shown for.
    m_pegouts = pegouts;
    endResetModel();
}

void HistoryTaskModel::clear() {
    // An empty model sends no reset, which spares the views needless work.
    if (m_tasks.isEmpty()) return;
    beginResetModel();
    m_tasks = {};
    endResetModel();
}

int HistoryTaskModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_tasks.size());
}

int HistoryTaskModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant HistoryTaskModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_tasks.size()) return {};
    const PendingTask task = m_tasks.at(index.row());
    if (role == Qt::DecorationRole && index.column() == Status)
        return ImageUtil::pixmap(QStringLiteral("pending_icon"));
    if (role != Qt::DisplayRole) return {};
    switch (index.column()) {
    case Status: return QStringLiteral("Pending");
    case Type: return m_pegouts ? QStringLiteral("Withdraw") : QStringLiteral("Deposit");
    case Amount:
        // A task without an amount shows an empty cell. Otherwise 150000000 becomes 1.5 before
        // formatting; the floating divisor keeps the fraction.
        if (!task.amount) return QString();
        return NumberFormat::withUnit(NumberFormat::formatSmallNumber(*task.amount / 100000000.0));
    case Hash: return DisplayText::shortHash(task.txHash);
    case Time: return DisplayText::ageText(task.updatedAt, Scheduler::instance().nowMs());
    default: return {};
    }
}

QVariant HistoryTaskModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
    case Status: return QStringLiteral("Status");
    case Type: return QStringLiteral("Type");
    case Amount: return QStringLiteral("Amount");
    case Hash: return QStringLiteral("Hash");
    case Time: return QStringLiteral("Time");
    default: return {};
    }
}

Qt::ItemFlags HistoryTaskModel::flags(const QModelIndex& index) const {
    // Rows are read, not chosen.
    return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
}
