#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

// One row of the daemon's pending peg-in or peg-out tasks.
struct PendingTask {
    double amount = 0; // satoshis
    QString txHash;
    QString updatedAt; // ISO 8601

    // The "tasks" list of a pending_pegin_tasks / pending_pegout_tasks payload. Throws
    // PayloadError when the list or one of its rows is of another shape.
    static QList<PendingTask> readTasks(const QVariantMap& payload);
};
