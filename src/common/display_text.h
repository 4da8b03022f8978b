#pragma once

#include <QString>

// Short texts of the pending-task rows and transaction chips.
class DisplayText {
public:
    // First 4, "...", last 4; a hash too short to gain from that is shown whole.
    static QString shortHash(const QString& hash);

    // "N day age", "N hours age" or "N minutes age" for an ISO 8601 "updated_at" seen at
    // nowMs (epoch milliseconds). A text without a UTC offset is the daemon's clock eight
    // hours ahead, so it is shifted by 8 hours; one with "Z" or ±hh:mm is taken as written.
    // Unreadable texts and times ahead of now read "1 minutes age".
    static QString ageText(const QString& updatedAt, qint64 nowMs);
};
