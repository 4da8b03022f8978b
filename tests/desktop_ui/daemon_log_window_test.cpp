/*
 * Drives the log window against real files and checks what it shows. Tests write bytes with
 * append(), build the window with open(), then move the fake clock with scheduler.advance(1000),
 * after which the window is expected to have caught up with the file. lines(), where() and atEnd()
 * read the result back from the widgets, which are found by object name. Bytes added after open()
 * are expected on screen once the clock has moved, so the order of append, advance and check
 * matters.
 */
#include "ui/desktop/daemon_log_window.h"

#include "fake_scheduler.h"
#include "screenshot.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <gtest/gtest.h>
#include <memory>

namespace {

class DaemonLogWindowTest : public ::testing::Test {
protected:
    void SetUp() override { Scheduler::setInstance(&scheduler); }
    void TearDown() override {
        // The window is destroyed while the fake scheduler is still installed, so its clean-up
        // meets the instance it was built under.
        window.reset();
        Scheduler::setInstance(nullptr);
    }

    // Append mode creates the file when it is absent, which the rotation test relies on after its
    // rename. The file closes as the helper returns, so the bytes are written out before the clock
    // is advanced. A failed ASSERT leaves this helper but not the calling test.
    void append(const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
        file.write(bytes);
    }
    void open() {
        window = std::make_unique<DaemonLogWindow>(path);
        window->show();
    }
    QPlainTextEdit* text() const {
        return window->findChild<QPlainTextEdit*>(QStringLiteral("daemonLogText"));
    }
    QString where() const {
        return window->findChild<QLabel*>(QStringLiteral("daemonLogPath"))->text();
    }
    // An empty document still has one text block, so the result is then one empty string, not an
    // empty list.
    QStringList lines() const {
        QStringList out;
        for (QTextBlock b = text()->document()->firstBlock(); b.isValid(); b = b.next())
            out << b.text();
        return out;
    }
    // Also true when the text fits the view, as value and maximum are then both 0; a test needs
    // enough lines to overflow it.
    bool atEnd() const {
        QScrollBar* bar = text()->verticalScrollBar();
        return bar->value() == bar->maximum();
    }

    FakeScheduler scheduler;
    QTemporaryDir dir;
    // Initialised from dir, so it must stay declared after it. Screenshot assigns another path
    // before it calls open().
    QString path = dir.filePath(QStringLiteral("operator.log"));
    std::unique_ptr<DaemonLogWindow> window;
};

// The number is padded to 8 digits, so lines have equal length: 90 bytes with the newline for n up
// to 99999999.
QByteArray numberedLine(qint64 n) {
    // About 100 bytes, like a daemon's request line.
    return "2026-12-15T14:02:11.482Z info operator.http: /operator/processing_stats ok, line " +
           QByteArray::number(n).rightJustified(8, '0') + '\n';
}

TEST_F(DaemonLogWindowTest, AHundredMegabyteLogShowsItsLastTenThousandLinesAndFollowsThem) {
    qint64 written = 0, count = 0;
    QByteArray chunk;
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        while (written < 100LL * 1024 * 1024) {
            chunk.clear();
            for (int i = 0; i < 10000; ++i)
                chunk += numberedLine(++count);
            written += file.write(chunk);
        }
    }
    open();
    QStringList shown = lines();
    ASSERT_EQ(shown.size(), 10000);
    EXPECT_EQ(shown.first().toUtf8() + '\n', numberedLine(count - 9999));
    EXPECT_EQ(shown.last().toUtf8() + '\n', numberedLine(count));
    EXPECT_TRUE(atEnd());
    EXPECT_EQ(where(), path);

    // Grows by two lines and half of a third; the oldest lines make room.
    append(numberedLine(count + 1) + numberedLine(count + 2) + "2026-12-15T14:02:12.0");
    // Three lines are new, the unfinished one included, so three old ones go: with count at
    // 1170000, the first line shown moves from 1160001 to 1160004.
    scheduler.advance(1000);
    shown = lines();
    ASSERT_EQ(shown.size(), 10000);
    EXPECT_EQ(shown.first().toUtf8() + '\n', numberedLine(count - 9996));
    EXPECT_EQ(shown.last(), "2026-12-15T14:02:12.0");
    // The rest of the unfinished line must join the block already on screen and not start another,
    // so the total stays at 10000.
    append("00Z info operator.worker: took task 42\n");
    scheduler.advance(1000);
    EXPECT_EQ(lines().last(), "2026-12-15T14:02:12.000Z info operator.worker: took task 42");
    EXPECT_EQ(lines().size(), 10000);
    EXPECT_TRUE(atEnd());
}

TEST_F(DaemonLogWindowTest, AReaderWhoScrolledUpKeepsHisPlace) {
    for (int i = 1; i <= 300; ++i)
        append(numberedLine(i));
    open();
    // setValue clamps to the maximum, so the 300 lines have to overflow the view by at least 10
    // steps.
    text()->verticalScrollBar()->setValue(10);
    append(numberedLine(301));
    scheduler.advance(1000);
    EXPECT_EQ(text()->verticalScrollBar()->value(), 10);
    EXPECT_EQ(lines().size(), 301);

    text()->verticalScrollBar()->setValue(text()->verticalScrollBar()->maximum());
    append(numberedLine(302));
    scheduler.advance(1000);
    EXPECT_TRUE(atEnd());
}

// The daemon renames a full log to operator.log.1 and starts a new one.
TEST_F(DaemonLogWindowTest, ARotatedLogShowsEveryLineOnce) {
    for (int i = 1; i <= 3; ++i)
        append(numberedLine(i));
    open();
    append(numberedLine(4));
    ASSERT_TRUE(QFile::rename(path, path + QStringLiteral(".1")));
    append(numberedLine(5));
    scheduler.advance(1000);
    QStringList expected;
    for (int i = 1; i <= 5; ++i)
        expected << QString::fromUtf8(numberedLine(i)).trimmed();
    EXPECT_EQ(lines(), expected);
    EXPECT_EQ(where(), path);
}

TEST_F(DaemonLogWindowTest, BeforeTheDaemonHasWrittenItsLogTheWindowSaysSo) {
    open();
    EXPECT_EQ(where(), "No log at " + path + " yet: the daemon writes it once it runs.");
    EXPECT_TRUE(text()->toPlainText().isEmpty());

    append("2026-12-15T14:00:00.001Z info operator.main: OPERATOR DAEMON LISTENING 55000\n");
    scheduler.advance(1000);
    EXPECT_EQ(where(), path);
    EXPECT_EQ(lines(), QStringList{"2026-12-15T14:00:00.001Z info operator.main: OPERATOR DAEMON "
                                   "LISTENING 55000"});
}

TEST_F(DaemonLogWindowTest, Screenshot) {
    // A path that stays the same from run to run, as the log's place in a home folder.
    QDir home(QStringLiteral(OMBRIX_SCREENSHOT_DIR "/../screenshot_home"));
    // Leftovers of an interrupted run must go first, as append() would add to the old log and show
    // its lines twice.
    home.removeRecursively();
    ASSERT_TRUE(home.mkpath(QStringLiteral("operator_for_mac/.logs/virad-operator")));
    path = QDir::cleanPath(home.filePath(QStringLiteral("operator_for_mac/.logs/virad-operator/"
                                                        "operator.log")));
    const char* requests[] = {"processing_stats",        "earnings",
                              "address_balance_details", "address_utxo_stats",
                              "pending_pegin_tasks",     "pending_pegout_tasks"};
    append("2026-12-15T14:00:00.001Z info operator.main: home /home/operator/operator_for_mac "
           "pace 3 s\n"
           "2026-12-15T14:00:00.004Z info operator.main: OPERATOR DAEMON LISTENING 55000\n"
           "2026-12-15T14:00:05.112Z info operator.http: /operator/get_public_key ok\n"
           "2026-12-15T14:00:05.230Z info operator.service: operator keys set for "
           "tb1p5cyx......mvzv\n"
           "2026-12-15T14:00:05.231Z info operator.http: /operator/set_encrypted_keys ok\n"
           "2026-12-15T14:00:07.240Z info operator.http: /operator/pause ok\n"
           "2026-12-15T14:00:07.918Z info operator.worker: stake status CommitteeSigned\n");
    // Every poll of the dashboard, every few seconds.
    for (int round = 0, second = 8; round < 4; ++round)
        for (const char* request : requests) {
            // second runs on past 60 and is split here. The first line is 14:00:08.296; the last
            // of the 24 has second at 77 and becomes 14:01:17.849, still earlier than the lines
            // appended next.
            append(QStringLiteral("2026-12-15T14:%1:%2.%3Z info operator.http: /operator/%4 ok\n")
                       .arg(second / 60, 2, 10, QLatin1Char('0'))
                       .arg(second % 60, 2, 10, QLatin1Char('0'))
                       .arg(second * 37 % 1000, 3, 10, QLatin1Char('0'))
                       .arg(QString::fromLatin1(request))
                       .toUtf8());
            second += 3;
        }
    append("2026-12-15T14:01:20.310Z info operator.http: /operator/submit_amount_range ok\n"
           "2026-12-15T14:01:20.512Z info operator.http: /operator/resume ok\n"
           "2026-12-15T14:01:24.006Z info operator.worker: took task 1042 pegin 2500000\n"
           "2026-12-15T14:01:33.027Z info operator.worker: completed task 1042 pegin fee 2500\n"
           "2026-12-15T14:01:35.400Z warning operator.worker: bridge unreachable, retrying\n"
           "2026-12-15T14:01:38.009Z info operator.worker: took task 1043 pegout 1200000\n");
    open();
    shoot(window.get(), QStringLiteral("daemon_log_window"));
    window.reset();
    home.removeRecursively();
}

} // namespace
