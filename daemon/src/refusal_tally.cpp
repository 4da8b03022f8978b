/*
 * Counts refusals by status and reason under a mutex and hands them over as one line of text,
 * starting afresh each time.
 */
#include "refusal_tally.h"

#include <QStringList>

namespace ombrix::daemon {

void RefusalTally::note(int status, const char* reason) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    ++m_counts[{status, reason}];
}

QString RefusalTally::take() {
    std::map<std::pair<int, std::string>, qint64> counts;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // Swapping under the lock puts each refusal in exactly one summary and lets the text be
        // built without holding up note().
        counts.swap(m_counts);
    }
    if (counts.empty()) return {};
    QStringList parts;
    for (const auto& [key, count] : counts) {
        const QString what =
            key.first > 0
                ? QStringLiteral("%1 %2").arg(key.first).arg(QString::fromStdString(key.second))
                : QString::fromStdString(key.second);
        parts << QStringLiteral("%1 x %2").arg(count).arg(what);
    }
    return QStringLiteral("refused: ") + parts.join(QStringLiteral(", "));
}

} // namespace ombrix::daemon
