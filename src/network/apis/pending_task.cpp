/*
 * Turns a decoded payload into task rows, in list order. Trouble with the list itself throws from
 * PayloadReader::list, while a bad entry costs one row and a bad member only its cell.
 */
#include "network/apis/pending_task.h"

#include "network/apis/payload_reader.h"

QList<PendingTask> PendingTask::readTasks(const QVariantMap& payload) {
    const QVariantList entries = PayloadReader::list(payload, QStringLiteral("tasks"));
    QList<PendingTask> tasks;
    tasks.reserve(entries.size());
    for (const QVariant& entry : entries) {
        if (entry.metaType().id() != QMetaType::QVariantMap) continue;
        const QVariantMap task = entry.toMap();
        // No conversion is made: a tx_hash sent as the number 7 gives an empty text, not "7".
        const auto text = [&task](const QString& key) {
            const QVariant value = task.value(key);
            return value.metaType().id() == QMetaType::QString ? value.toString() : QString();
        };
        PendingTask row{std::nullopt, text(QStringLiteral("tx_hash")),
                        text(QStringLiteral("updated_at"))};
        // Held as a QVariant first, so a missing amount fails isNumber instead of being read as 0.
        const QVariant amount = task.value(QStringLiteral("amount"));
        // An amount outside its domain is left blank, like a missing one.
        if (PayloadReader::isNumber(amount) && PayloadReader::isAmount(amount.toDouble()))
            row.amount = amount.toDouble();
        tasks.append(std::move(row));
    }
    return tasks;
}
