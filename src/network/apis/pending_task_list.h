#pragma once

#include "network/apis/pending_task.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QVariant>
#include <QVariantMap>
#include <optional>

// The daemon's pending tasks of one kind, held compactly: one record of numbers per task and
// the texts of all tasks in one buffer, so a list of tens of thousands costs little more than
// its texts. Rows are made into PendingTask values when asked for. Implicitly shared.
class PendingTaskList {
public:
    qsizetype size() const { return m_rows.size(); }
    bool isEmpty() const { return m_rows.isEmpty(); }
    PendingTask at(qsizetype i) const;
    void append(const PendingTask& task);

    // The "tasks" of a pending_pegin_tasks / pending_pegout_tasks payload, in their order:
    // a list read by readReply, or a decoded list (entries that are not objects are left out;
    // see PendingTask). Throws PayloadError when "tasks" is not a list.
    static PendingTaskList read(const QVariantMap& payload);

    // The tasks of a daemon reply body {"status":true,...,"data":{"tasks":[...],...}} read in
    // one pass, without decoding the body into maps: a reply of 20,000 tasks would otherwise
    // take tens of megabytes. Any other reply (a refusal, another shape, text that is not
    // JSON) gives nullopt, for the general path to handle.
    static std::optional<PendingTaskList> readReply(const QByteArray& body);

    // The list as the value of a payload's "tasks"; it converts to a QVariantList of task
    // maps for readers that ask for one.
    QVariant toVariant() const;

private:
    struct Row {
        double amount = 0;
        bool hasAmount = false;
        qsizetype hash = 0;
        qsizetype hashSize = 0;
        qsizetype updatedAt = 0;
        qsizetype updatedAtSize = 0;
    };
    friend class PendingTaskReplyReader;

    QList<Row> m_rows;
    QByteArray m_text; // UTF-8
};

Q_DECLARE_METATYPE(PendingTaskList)
