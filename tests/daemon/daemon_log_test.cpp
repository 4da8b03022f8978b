// The daemon's log: outside text cannot write a line of its own, refusals cannot flood it, and
// it is rotated by size.
#include "daemon_harness.h"
#include "daemon_log.h"
#include "file_mode.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace daemontest;
using ombrix::daemon::logText;
using ombrix::daemon::RotatingLogFile;

namespace {

// Each row holds the exact text expected from logText, and SCOPED_TRACE puts the row's name into a
// failure, since the comparison in the loop is the same line for all of them.
TEST(DaemonLog, OutsideTextIsEscapedAndCut) {
    struct Case {
        const char* name;
        QString text;
        QString logged;
    };
    // The backslash row keeps the escaping unambiguous: the four characters a, \, n, b come out
    // with the backslash doubled, so a reader can tell them from a real line feed, which is logged
    // as a single backslash and n. The long row keeps 256 of 300 characters and states the
    // original length.
    const Case cases[] = {
        {"plain text", QStringLiteral("task-17"), QStringLiteral("task-17")},
        {"a forged line",
         QStringLiteral("/x\n2026-01-01T00:00:00.000Z info operator.service: operator keys set "
                        "for tb1pFAKE"),
         QStringLiteral("/x\\n2026-01-01T00:00:00.000Z info operator.service: operator keys set "
                        "for tb1pFAKE")},
        {"other controls", QStringLiteral("a\rb\tc\x1b[31md\x7f"),
         QStringLiteral("a\\rb\\tc\\u001b[31md\\u007f")},
        {"a backslash stays readable", QStringLiteral("a\\nb"), QStringLiteral("a\\\\nb")},
        {"Unicode line breaks", QStringLiteral("a\u2028b\u2029c\u0085d"),
         QStringLiteral("a\\u2028b\\u2029c\\u0085d")},
        {"a long text", QString(300, QLatin1Char('a')),
         QString(256, QLatin1Char('a')) + QStringLiteral("... (300 characters)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(logText(c.text), c.logged);
    }
    // Bytes that are not UTF-8 are replaced, never written raw.
    EXPECT_FALSE(logText(QByteArray("a\xff\n")).contains(QLatin1Char('\n')));
}

TEST(DaemonLog, TheFileIsRotatedBySizeKeepingThree) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("logs/operator.log"));
    // Under mask 022 a plainly created file would get 0644 and a folder 0755, so the 0600 and 0700
    // checks below hold only if the log code sets the modes itself. The mask belongs to the whole
    // process, hence the saved value.
    const mode_t umask = ::umask(022);
    {
        // The block ends the log object's life before its files are read back. With a limit of 100
        // bytes, three lines of 30 fit (90) and a fourth would make 120, so it starts a new file.
        RotatingLogFile file(path, 100, 3);
        for (int i = 0; i < 20; ++i)
            ASSERT_TRUE(file.write(QByteArray("line ") +
                                   QByteArray::number(i).rightJustified(2, '0') +
                                   QByteArray(22, '.') + '\n')); // 30 bytes
    }
    ::umask(umask);
    // Three lines a file: 18..19 in the file, 15..17 in .1, 12..14 in .2, 9..11 in .3.
    QByteArray kept;
    // Oldest file first, so that the joined bytes are in the order they were written and can be
    // checked at both ends.
    for (const char* suffix : {".3", ".2", ".1", ""}) {
        QFile file(path + QLatin1String(suffix));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << suffix;
        const QByteArray bytes = file.readAll();
        EXPECT_LE(bytes.size(), 100) << suffix;
        EXPECT_EQ(fileMode(file.fileName()), mode_t(0600)) << suffix;
        kept += bytes;
    }
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".4")));
    EXPECT_TRUE(kept.startsWith("line 09")) << kept.constData();
    EXPECT_TRUE(kept.endsWith(QByteArray("line 19") + QByteArray(22, '.') + '\n'));
    // 3 + 3 + 3 + 2 lines, so none was lost or doubled at a rotation.
    EXPECT_EQ(kept.count('\n'), 11);
    EXPECT_EQ(fileMode(dir.filePath(QStringLiteral("logs"))), mode_t(0700));
}

// How many times a reason was counted over every counting line of the log.
qint64 counted(const QByteArray& log, const QString& reason) {
    // The reason is escaped so that it is matched as literal text and not as a pattern.
    const QRegularExpression count(QStringLiteral("(\\d+) x ") +
                                   QRegularExpression::escape(reason));
    qint64 total = 0;
    // The counts are summed because one reason may be spread over several intervals: lines with
    // 180 x and 70 x give 250.
    for (auto it = count.globalMatch(QString::fromUtf8(log)); it.hasNext();)
        total += it.next().captured(1).toLongLong();
    return total;
}

// Refused requests with long paths and line breaks in them leave a counting line per
// interval, nothing of their paths, in the log the daemon writes.
TEST(DaemonLog, RefusedRequestsCannotFloodOrForgeTheLog) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A one-second interval lets the five-second wait below span several counting lines.
    env.insert(QStringLiteral("OMBRIX_OPERATOR_REFUSAL_LOG_MS"), QStringLiteral("1000"));
    DaemonProcess daemon({}, env);
    ASSERT_TRUE(daemon.started()) << daemon.output().constData();
    QFile log(daemon.home() + QStringLiteral("/.logs/virad-operator/operator.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // Reading starts from this offset later, so what the daemon logged while starting is not
    // counted.
    const qint64 before = log.size();

    QElapsedTimer clock;
    clock.start();
    // %0A decodes to a line feed and %20 to a space, so a decoded path written raw would put a
    // false "operator keys set" line in the log.
    const QString forged = QStringLiteral("/operator/x%0Aoperator%20keys%20set%20for%20tb1pFAKE");
    const QString huge = QStringLiteral("/operator/") + QString(60 * 1024, QLatin1Char('p'));
    for (int i = 0; i < 250; ++i) {
        // The same path is refused for two reasons, without a token and then with one, which gives
        // two separate counts of 250. The huge path need only not succeed, but the exact 401 count
        // below also requires that it is not counted as a missing token.
        EXPECT_EQ(request("POST", daemon.port(), forged, "{}", 5000).status, 401);
        EXPECT_EQ(request("POST", daemon.port(), forged, "{}", 5000, daemon.token()).status, 404);
        EXPECT_NE(request("POST", daemon.port(), huge, "{}", 5000).status, 200);
    }
    QByteArray logged;
    // Counts reach the file only with an interval's line, so the new part of the log is reread
    // from its start until the 404 count is complete or the time is up.
    for (QDeadlineTimer deadline(5000); !deadline.hasExpired(); QThread::msleep(50)) {
        log.seek(before);
        logged = log.readAll();
        if (counted(logged, QStringLiteral("404 no such endpoint")) >= 250) break;
    }
    EXPECT_EQ(counted(logged, QStringLiteral("401 no bearer token")), 250) << logged.constData();
    EXPECT_EQ(counted(logged, QStringLiteral("404 no such endpoint")), 250) << logged.constData();
    EXPECT_FALSE(logged.contains("tb1pFAKE"));
    EXPECT_FALSE(logged.contains("pppp"));
    // A counting line a second at most, whatever was sent.
    EXPECT_LE(logged.count("refused: "), clock.elapsed() / 1000 + 2) << logged.constData();
    // A single huge path of 60 KiB would break this limit by itself.
    EXPECT_LT(logged.size(), 4096) << logged.constData();
    EXPECT_EQ(fileMode(log.fileName()), mode_t(0600));
}

} // namespace
