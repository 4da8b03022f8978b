/*
 * Turns a decoded reply into typed rows, all or nothing: the first bad entry throws and the rows
 * read so far are dropped.
 */
#include "common/pending_task.h"

#include "common/payload_error.h"
#include "common/payload_reader.h"

QList<PendingTask> PendingTask::readTasks(const QVariantMap& payload) {
    QList<PendingTask> tasks;
    for (const QVariant& entry : PayloadReader::list(payload, QStringLiteral("tasks"))) {
        // Checked first because toMap() would turn another type into an empty map.
        if (entry.metaType().id() != QMetaType::QVariantMap)
            throw PayloadError("a task is not an object");
        const QVariantMap task = entry.toMap();
        // Positional, in the order of PendingTask's fields; swapped strings would still compile.
        tasks.append({PayloadReader::amount(task, QStringLiteral("amount")),
                      PayloadReader::text(task, QStringLiteral("tx_hash")),
                      PayloadReader::text(task, QStringLiteral("updated_at"))});
    }
    return tasks;
}
