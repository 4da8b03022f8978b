#pragma once

#include <QString>

// Short texts of the pending-task rows and transaction chips, and peers' texts cut to size.
class DisplayText {
public:
    static constexpr int peerMaxChars = 240;
    static constexpr int peerMaxLines = 6;

    // Text from outside (a peer's message, a script's output) as a toast or label shows it:
    // cut after maxChars characters or maxLines lines, an ellipsis marking the cut.
    static QString peerExcerpt(const QString& text, int maxChars = peerMaxChars,
                               int maxLines = peerMaxLines);

    // First 4, "...", last 4; a hash too short to gain from that is shown whole.
    static QString shortHash(const QString& hash);

    // "N day age", "N hours age" or "N minutes age" for an ISO 8601 "updated_at" seen at
    // nowMs (epoch milliseconds). A text without a UTC offset is the daemon's clock eight
    // hours ahead, so it is shifted by 8 hours; one with "Z" or ±hh:mm is taken as written.
    // Unreadable texts and times ahead of now read "1 minutes age".
    static QString ageText(const QString& updatedAt, qint64 nowMs);
};
