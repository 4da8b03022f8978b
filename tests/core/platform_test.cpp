/*
 * Checks the helpers that deal with the operating system: environment settings, version text,
 * links handed to other programs, bounded child output, child sessions and the owners of listening
 * ports. The OpenUrlTest cases get their answers from the fixture's urls and processes objects,
 * which also record what was asked of them. The memory, session and kernel table cases use real
 * child processes, sockets and /proc, so they need Linux and bash. Table-driven cases put their
 * name or input into the failure message, because one loop covers them all.
 */
#include "common/device_info_helper.h"
#include "common/open_url.h"
#include "core_fixture.h"
#include "platform/listening_socket_owners.h"
#include "platform/output_tail.h"
#include "platform/settings.h"
#include "platform/url_opener.h"
#include "server/binary_server.h"

#include "await_task.h"

#include <QFile>
#include <QTcpServer>
#include <unistd.h>

namespace {

TEST(Settings, BridgeUrlMustBeHttpsUnlessLoopback) {
    const struct {
        const char* url;
        bool allowed;
    } cases[] = {
        {"https://bridge.example.org/bridge", true}, {"http://127.0.0.1:38080/bridge", true},
        {"http://localhost:1/bridge", true},         {"http://[::1]:8080/bridge", true},
        {"http://bridge.example.org/bridge", false}, {"http://10.0.0.1/bridge", false},
        {"ftp://127.0.0.1/bridge", false},           {"not a url", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppSettings::isAllowedBridgeUrl(QUrl(c.url)), c.allowed) << c.url;

    // The environment belongs to the whole process, so the variable is removed at the end or later
    // tests would see it. A refused address comes back as an empty URL, not as an exception.
    qputenv("OMBRIX_BRIDGE_URL", "http://bridge.example.org/bridge");
    EXPECT_TRUE(AppSettings::bridgeUrl().isEmpty());
    qputenv("OMBRIX_BRIDGE_URL", "https://bridge.example.org/bridge");
    EXPECT_EQ(AppSettings::bridgeUrl().toString(), "https://bridge.example.org/bridge");
    qunsetenv("OMBRIX_BRIDGE_URL");
}

// An accepted version is returned unchanged. Too few parts and a part that is not a number both
// throw.
TEST(DeviceInfo, VersionMustBeThreeWholeNumbers) {
    EXPECT_EQ(DeviceInfoHelper::checkedVersion("1.2.3"), "1.2.3");
    EXPECT_THROW(DeviceInfoHelper::checkedVersion("1.2"), std::runtime_error);
    EXPECT_THROW(DeviceInfoHelper::checkedVersion("1.x.3"), std::runtime_error);
}

class OpenUrlTest : public CoreFixture {};

TEST_F(OpenUrlTest, AppLinksFallBackToTheWebPage) {
    // With no handler for tg, openTelegram() takes the web page, while openBrowser() has no
    // fallback and throws. The list of opened links below therefore holds the page first and the
    // app link second, with no entry for the refused call between them.
    awaitTask(OpenUrl::openTelegram());
    EXPECT_THROW(awaitTask(OpenUrl::openBrowser("tg://resolve")), UrlLaunchError);
    urls.openable << "tg";
    awaitTask(OpenUrl::openTelegram());
    EXPECT_EQ(urls.opened, (QStringList{"https://t.me/ombrix", "tg://resolve?domain=ombrix"}));
    urls.openable.clear();
    // Caught by hand because the message matters too: it must name the link. FAIL() covers the
    // case where nothing is thrown.
    try {
        awaitTask(OpenUrl::openBrowser("https://example.org"));
        FAIL();
    } catch (const UrlLaunchError& e) {
        EXPECT_STREQ(e.what(), "Could not launch https://example.org");
    }
}

// The handler query runs as a child process; the UI thread goes on meanwhile.
TEST_F(OpenUrlTest, AppHandlerQueryRunsAsAChildWithoutBlocking) {
    DesktopUrlOpener opener;
    processes.setScript([](const auto&) { return std::nullopt; }); // xdg-mime takes its time
    // The query has to be started by the call itself, before anyone awaits the task, since the
    // recorded command is checked while the answer is still held back.
    auto pending = opener.canOpen(QUrl("tg://resolve?domain=ombrix"));
    EXPECT_EQ(processes.callTexts(), QStringList{"xdg-mime query default x-scheme-handler/tg"});
    EXPECT_FALSE(pending.isReady());
    processes.finishHeld({0, "org.telegram.desktop.desktop\n", ""});
    EXPECT_TRUE(awaitTask(std::move(pending)));

    // Every way of finding no handler ends in a plain false. Exit code 0 is not enough: the first
    // row succeeds but names no desktop file.
    const struct {
        const char* name;
        std::optional<ProcessResult> answer; // none: xdg-mime cannot be started
        bool canOpen;
    } cases[] = {
        {"no handler", ProcessResult{0, "\n", ""}, false},
        {"query failed", ProcessResult{4, "", "unknown"}, false},
        {"no xdg-mime", std::nullopt, false},
    };
    for (const auto& c : cases) {
        processes.setScript([&c](const auto&) -> std::optional<ProcessResult> {
            // An empty optional returned from the script would hold the child open, as above, so a
            // program that cannot start is expressed by throwing.
            if (!c.answer) throw ProcessStartError("xdg-mime: not found");
            return c.answer;
        });
        EXPECT_EQ(awaitTask(opener.canOpen(QUrl("twitter://user?screen_name=x"))), c.canOpen)
            << c.name;
    }
    EXPECT_TRUE(awaitTask(opener.canOpen(QUrl("https://example.org"))));
    // One held query plus the three table rows make four; the https question added none.
    EXPECT_EQ(processes.calls().size(), 4u) << "web links need no handler query";
}

// The count in the notice includes what is dropped to reach a clean start. With limit 8, the 17
// bytes of the third case end in "e\nab\ncd\n"; the partial line "e\n" goes too, so 11 are cut and
// 6 kept. In the last case the final 3 bytes are a9 c3 a9, and the stray a9 is dropped, which
// makes 4. A limit of 0 means no limit.
TEST(OutputTail, KeepsTheLastBytesAfterALineSayingHowMuchWasCut) {
    const struct {
        const char* name;
        qsizetype limit;
        QList<QByteArray> chunks;
        QString text;
    } cases[] = {
        {"within the limit", 16, {"one\n", "two\n"}, "one\ntwo\n"},
        {"no limit", 0, {QByteArray(100, 'x')}, QString(100, QLatin1Char('x'))},
        {"cut at a whole line",
         8,
         {"first line\n", "ab\ncd\n"},
         "[11 bytes of earlier output cut]\nab\ncd\n"},
        {"many small chunks",
         6,
         {"a\n", "b\n", "c\n", "d\n", "e\n", "f\n"},
         "[8 bytes of earlier output cut]\ne\nf\n"},
        {"no line break: a whole character",
         3,
         {"xx\u00e9\u00e9"}, // xx c3a9 c3a9
         "[4 bytes of earlier output cut]\n\u00e9"},
    };
    for (const auto& c : cases) {
        OutputTail tail(c.limit);
        for (const QByteArray& chunk : c.chunks)
            tail.append(chunk);
        EXPECT_EQ(tail.text(), c.text) << c.name;
    }
}

// A daemon that logs for days: the run script's output must not pile up in memory.
TEST(OutputTail, FiftyMegabytesFromAChildKeepMemoryFlat) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer holds freed memory in quarantine: the peak says nothing here";
#endif
    // VmHWM is the highest resident size the process has reached, in kB. It catches a buffer that
    // was already freed again, which a reading of current use would miss.
    const auto peakKb = [] {
        QFile status("/proc/self/status");
        status.open(QIODevice::ReadOnly);
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').value(0).toLongLong();
        return -1LL;
    };
    const qint64 before = peakKb();
    QProcessRunner runner;
    // 52428800 is 50 * 1024 * 1024. The exit code is that of head, the last command of the pipe,
    // so it is 0 even though yes is stopped by the closed pipe.
    const ProcessResult result = awaitTask(runner.run(
        "/bin/bash", {"-c", "yes 'operator.http /operator/earnings ok' | head -c 52428800"},
        ProcessOptions{BinaryServer::outputTail, {}}));
    EXPECT_EQ(result.exitCode, 0);
    const qint64 growthKb = peakKb() - before;
    EXPECT_LT(growthKb, 16 * 1024) << "memory grew by " << growthKb << " KiB";

    const QStringList lines = result.standardOutput.split('\n');
    ASSERT_GT(lines.size(), 2);
    EXPECT_TRUE(lines.first().startsWith("[") &&
                lines.first().endsWith(" bytes of earlier output cut]"))
        << lines.first().toStdString();
    // For a first line "[123 bytes ...", mid(1) drops the bracket and section() takes 123. The
    // kept size leaves out the notice and its line break. The output is ASCII, so characters equal
    // bytes and the sum must match exactly what the child wrote.
    const qint64 cut = lines.first().mid(1).section(' ', 0, 0).toLongLong();
    const qsizetype kept = result.standardOutput.size() - lines.first().size() - 1;
    EXPECT_EQ(cut + kept, 52428800);
    EXPECT_LE(kept, BinaryServer::outputTail);
    EXPECT_EQ(lines.at(1), "operator.http /operator/earnings ok")
        << "the tail starts at a whole line";
}

// A child in a session of its own leads it; any other child stays in the application's.
TEST(ProcessRunnerTest, AChildInItsOwnSessionLeadsIt) {
    // $$ remains the shell's id although cut runs as its child, and counting fields by spaces
    // works because the name bash contains none.
    QProcessRunner runner;
    // The shell's own process id, then its session id (the sixth field of its stat line).
    const QStringList script{"-c", "echo $$; cut -d' ' -f6 /proc/$$/stat"};
    for (const bool ownSession : {false, true}) {
        SCOPED_TRACE(ownSession ? "own session" : "the application's session");
        ProcessOptions options;
        options.ownSession = ownSession;
        const QStringList out =
            awaitTask(runner.run("/bin/bash", script, options)).standardOutput.split('\n');
        ASSERT_GE(out.size(), 2);
        if (ownSession)
            EXPECT_EQ(out.at(1), out.at(0));
        else
            EXPECT_EQ(out.at(1).toLongLong(), qint64(::getsid(0)));
    }
}

TEST(ListeningSocketOwners, ListenersThatTakeLoopbackConnectionsOnThePort) {
    // Port 55000 is D6D8.
    const QByteArray v4 = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when "
                          "retrnsmt   uid  timeout inode\n"
                          "   0: 0100007F:D6D8 00000000:0000 0A 00000000:00000000 00:00000000 "
                          "00000000  1000        0 1 1\n"
                          "   1: 00000000:D6D8 00000000:0000 0A 00000000:00000000 00:00000000 "
                          "00000000    65534     0 2 1\n"
                          "   2: 0100007F:D6D8 0100007F:A000 01 00000000:00000000 00:00000000 "
                          "00000000  2000        0 3 1\n"
                          "   3: 0200007F:D6D8 00000000:0000 0A 00000000:00000000 00:00000000 "
                          "00000000  3000        0 4 1\n"
                          "   4: 0100007F:D6D9 00000000:0000 0A 00000000:00000000 00:00000000 "
                          "00000000  4000        0 5 1\n";
    EXPECT_EQ(ListeningSocketOwners::parse(v4, 55000, false), (QList<uint>{1000, 65534}))
        << "a connection, another loopback address and another port do not count";
    const QByteArray v6 =
        "  sl  local_address                         remote_address                        st "
        "tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
        "   0: 00000000000000000000000000000000:D6D8 00000000000000000000000000000000:0000 0A "
        "00000000:00000000 00:00000000 00000000   101        0 1 1\n"
        "   1: 0000000000000000FFFF00000100007F:D6D8 00000000000000000000000000000000:0000 0A "
        "00000000:00000000 00:00000000 00000000   102        0 2 1\n"
        "   2: 00000000000000000000000001000000:D6D8 00000000000000000000000000000000:0000 0A "
        "00000000:00000000 00:00000000 00000000   103        0 3 1\n";
    EXPECT_EQ(ListeningSocketOwners::parse(v6, 55000, true), (QList<uint>{101, 102}))
        << "::1 does not take connections to 127.0.0.1";
    // Lines with too few fields are skipped and must not throw.
    EXPECT_TRUE(ListeningSocketOwners::parse("garbage\n\n 0: x\n", 55000, false).isEmpty());

    // And the kernel's own tables: a listener of ours shows up under our uid.
    QTcpServer server;
    // Port 0 lets the kernel pick a free one. The server has to stay in scope while the tables are
    // read.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    EXPECT_EQ(ListeningSocketOwners::of(server.serverPort()), QList<uint>{uint(::getuid())});
}

} // namespace
