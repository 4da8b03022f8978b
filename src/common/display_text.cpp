/*
 * Shortens texts and hashes and words the age of a timestamp. The functions keep no state, and the
 * current time is passed in, so equal arguments give equal texts.
 */
#include "common/display_text.h"

#include <QDateTime>

QString DisplayText::peerExcerpt(const QString& text, int maxChars, int maxLines) {
    qsizetype end = qMin(text.size(), qsizetype(maxChars));
    qsizetype lines = 1;
    for (qsizetype i = 0; i < end; ++i) {
        // The first line has no break before it, so with maxLines 6 the sixth line break is where
        // the text ends.
        if (text[i] == QLatin1Char('\n') && ++lines > maxLines) {
            end = i;
            break;
        }
    }
    if (end == text.size()) return text;
    // Never half of a surrogate pair.
    if (end > 0 && text[end - 1].isHighSurrogate()) --end;
    return text.left(end).trimmed() + QChar(0x2026);
}

QString DisplayText::shortHash(const QString& hash) {
    // The short form is itself 4 + 3 + 4 = 11 characters, so shortening starts to gain at 12.
    if (hash.size() <= 11) return hash;
    return hash.left(4) + QStringLiteral("...") + hash.right(4);
}

QString DisplayText::ageText(const QString& updatedAt, qint64 nowMs) {
    constexpr qint64 minute = 60 * 1000;
    constexpr qint64 hour = 60 * minute;
    constexpr qint64 day = 24 * hour;

    const QDateTime parsed = QDateTime::fromString(updatedAt.trimmed(), Qt::ISODateWithMs);
    // An unreadable text leaves this at nowMs, which makes elapsed 0 and leads to the last return.
    qint64 instant = nowMs;
    if (parsed.isValid()) {
        instant = parsed.toMSecsSinceEpoch();
        if (parsed.timeSpec() == Qt::LocalTime) instant += 8 * hour;
    }
    const qint64 elapsed = nowMs - instant;
    // Division drops the remainder, so 90 minutes read "1 hours age"; a negative elapsed fails all
    // three tests.
    if (elapsed / day >= 1) return QString::number(elapsed / day) + QStringLiteral(" day age");
    if (elapsed / hour >= 1) return QString::number(elapsed / hour) + QStringLiteral(" hours age");
    if (elapsed / minute >= 1)
        return QString::number(elapsed / minute) + QStringLiteral(" minutes age");
    return QStringLiteral("1 minutes age");
}
