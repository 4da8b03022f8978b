#pragma once

#include "network/apis/pending_task_list.h"

#include <QAbstractTableModel>

// The pending tasks of one history tab as a table: "Status", "Type", "Amount", "Hash", "Time".
// The display role of a cell is the text it shows; ages are read from Scheduler's clock each
// time they are asked for, so a repaint brings them up to date.
class HistoryTaskModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Status, Type, Amount, Hash, Time, ColumnCount };

    explicit HistoryTaskModel(QObject* parent = nullptr);

    // Replaces every row with the "tasks" of a pending_pegin_tasks / pending_pegout_tasks
    // payload in one reset; pegouts picks the Type text. A payload without a task list leaves
    // no rows and throws PayloadError.
    void load(const QVariantMap& payload, bool pegouts);
    void clear();
    const PendingTaskList& tasks() const { return m_tasks; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    PendingTaskList m_tasks;
    bool m_pegouts = false;
};
