/*
 * Checks two short texts: how long ago a timestamp was, and a hash cut down to its ends. The
 * current time is a constant passed to ageText, so the ages do not depend on when the test runs.
 * utc() and local() build timestamps a given number of milliseconds before it, with and without a
 * zone mark.
 */
#include "common/display_text.h"

#include "fake_scheduler.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace {

constexpr qint64 minute = 60 * 1000;
constexpr qint64 hour = 60 * minute;
constexpr qint64 now = FakeScheduler::start;

QString utc(qint64 agoMs) {
    return QDateTime::fromMSecsSinceEpoch(now - agoMs, Qt::UTC).toString(Qt::ISODate);
}
// The daemon's old form: local wall time without an offset.
QString local(qint64 agoMs) {
    return QDateTime::fromMSecsSinceEpoch(now - agoMs)
        .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

} // namespace

TEST(DisplayTextTest, AgeTexts) {
    struct Case {
        QString updatedAt;
        const char* expected;
    };
    const QString plus2 = QDateTime::fromMSecsSinceEpoch(now - 3 * hour, Qt::UTC)
                              .toOffsetFromUtc(2 * 3600)
                              .toString(Qt::ISODate);
    // Ages round down to whole units, so 2 hours 59 minutes reads as 2 hours. Anything under a
    // minute, in the future or unreadable gives "1 minutes age". For local text eight hours come
    // off first: 9 hours becomes 1, and 7 and a half falls into the future.
    const Case cases[] = {
        {utc(90 * 1000), "1 minutes age"},
        {utc(59 * minute), "59 minutes age"},
        {utc(25 * hour), "1 day age"},
        {utc(3 * 24 * hour + 5 * hour), "3 day age"},
        {utc(2 * hour + 59 * minute), "2 hours age"},
        {utc(30 * 1000), "1 minutes age"},
        {utc(-5 * minute), "1 minutes age"},
        {plus2, "3 hours age"},
        {utc(3 * hour + minute).replace(QStringLiteral("Z"), QStringLiteral(".123456Z")),
         "3 hours age"},
        // Without an offset the text is eight hours ahead of the clock.
        {local(7 * hour + 30 * minute), "1 minutes age"},
        {local(9 * hour), "1 hours age"},
        {local(8 * hour + 5 * minute), "5 minutes age"},
        {local(32 * hour + 1), "1 day age"},
        {QStringLiteral("not a time"), "1 minutes age"},
        {QString(), "1 minutes age"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DisplayText::ageText(c.updatedAt, now), QString::fromLatin1(c.expected))
            << c.updatedAt.toStdString();
}

TEST(DisplayTextTest, ShortHash) {
    const QString hash(64, QLatin1Char('a'));
    const QString full = QStringLiteral("1234") + hash.mid(8) + QStringLiteral("wxyz");
    EXPECT_EQ(DisplayText::shortHash(full), QStringLiteral("1234...wxyz"));
    // Eleven characters stay whole, as the shortened form is itself eleven long.
    EXPECT_EQ(DisplayText::shortHash(QStringLiteral("123456789ab")), QStringLiteral("123456789ab"));
    EXPECT_EQ(DisplayText::shortHash(QStringLiteral("abc")), QStringLiteral("abc"));
}
