#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>

// One row of the daemon's pending peg-in or peg-out tasks. A member the daemon left out, or
// sent as another type, is empty here: the row is still shown, that cell blank.
struct PendingTask {
    std::optional<double> amount; // satoshis
    QString txHash;
    QString updatedAt; // ISO 8601

    // The "tasks" list of a pending_pegin_tasks / pending_pegout_tasks payload, in its order;
    // entries that are not objects are left out. Throws PayloadError when "tasks" is not a list.
    static QList<PendingTask> readTasks(const QVariantMap& payload);
};
