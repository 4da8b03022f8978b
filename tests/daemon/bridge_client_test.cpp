// The reference daemon's client of the bridge and the explorer, against servers on loopback: a
// redirect is a failure that sends nothing on, a reply too large is never held, and one that
// trickles ends at the time-out.
#include "daemon_harness.h"
#include "raw_http_server.h"

#include "bridge_client.h"
#include "daemon_error.h"

#include <QCoroTask>
#include <QFile>
#include <QJsonArray>
#include <QNetworkAccessManager>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace ombrix::daemon;
using namespace daemontest;

namespace {

QCoro::Task<std::optional<QString>> failureOf(QCoro::Task<> task) {
    try {
        co_await std::move(task);
    } catch (const DaemonError& e) {
        co_return QString::fromUtf8(e.what());
    }
    co_return std::nullopt;
}

} // namespace

TEST(DaemonBridgeClient, RedirectsHugeAndEndlessRepliesFailAndGoNowhere) {
    RawHttpServer elsewhere;
    elsewhere.respond(200, "OK", R"({"jsonrpc":"2.0","result":{},"id":1,"balance":"1"})");
    struct Case {
        const char* name;
        std::function<void(RawHttpServer&)> serve;
        const char* text;
        int timeoutMs = 500;
    };
    const Case cases[] = {
        {"redirect", [&](RawHttpServer& s) { s.redirect(elsewhere.url("/steal")); },
         "HTTP 307 (a redirect, not followed)"},
        {"huge reply", [](RawHttpServer& s) { s.stream(200'000'000, false); },
         "reply larger than 8388608 bytes", 20'000},
        {"huge chunked reply", [](RawHttpServer& s) { s.streamChunked(200'000'000); },
         "reply larger than 8388608 bytes", 20'000},
        // Data keeps coming, but the whole reply must be in by the time-out.
        {"trickle", [](RawHttpServer& s) { s.trickle(50, 100); }, "did not answer within 500 ms"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawHttpServer peer;
        c.serve(peer);
        DaemonConfig config;
        config.bridgeUrl = peer.url();
        config.explorerUrl = peer.url(QString());
        config.bridgeToken = "daemon-test-token";
        // The huge reply gets room to reach its cap on a loaded machine.
        config.networkTimeoutMs = c.timeoutMs;
        QNetworkAccessManager network;
        BridgeClient client(config, &network);

        const auto call = [&]() -> QCoro::Task<> {
            co_await client.call(QStringLiteral("bridge_operatorSetActive"), QJsonArray());
        };
        const auto balance = [&]() -> QCoro::Task<> {
            co_await client.addressBalance(QStringLiteral("tb1pmain"));
        };
        const std::function<QCoro::Task<>()> requests[] = {call, balance};
        for (const auto& request : requests) {
            const std::optional<QString> failure = QCoro::waitFor(failureOf(request()));
            ASSERT_TRUE(failure);
            EXPECT_TRUE(failure->contains(QLatin1String(c.text))) << failure->toStdString();
        }
    }
    EXPECT_TRUE(elsewhere.requests.isEmpty()) << "the token went to another origin";
}

namespace {

qint64 statusKb(qint64 pid, const QByteArray& field) {
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ')[0].toLongLong();
    return -1;
}

// Lets VmHWM start again from the present size.
bool resetPeak(qint64 pid) {
    QFile file(QStringLiteral("/proc/%1/clear_refs").arg(pid));
    return file.open(QIODevice::WriteOnly) && file.write("5") == 1;
}

} // namespace

// The application's balance poll reaches the explorer through the daemon: a chunked reply that
// never ends is cut off at the cap as it arrives, and the daemon's peak stays where it was.
TEST(DaemonBridgeClient, AChunkedExplorerReplyIsCutOffWithoutGrowingTheDaemon) {
    RawHttpServer explorer;
    explorer.streamChunked(200'000'000);
    DaemonProcess daemon({QStringLiteral("--explorer-url"), explorer.url(QString()).toString()});
    ASSERT_TRUE(daemon.started()) << daemon.output().constData();
    handOver(daemon, KeySetup());
    const qint64 pid = daemon.pid();
    ASSERT_TRUE(resetPeak(pid));
    const qint64 beforeKb = statusKb(pid, "VmRSS");

    const HttpReply reply = daemon.post(QStringLiteral("address_balance_details"),
                                        {{QStringLiteral("operator_id"), 1}});
    EXPECT_EQ(reply.json.value(QStringLiteral("code")).toInt(), 4003) << reply.body.constData();
    EXPECT_TRUE(reply.json.value(QStringLiteral("message"))
                    .toString()
                    .contains(QStringLiteral("reply larger than 8388608 bytes")))
        << reply.body.constData();
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's shadow memory makes the daemon's size meaningless here";
#endif
    const qint64 grownKb = statusKb(pid, "VmHWM") - beforeKb;
    EXPECT_LE(grownKb, 16 * 1024) << "the daemon's peak grew by " << grownKb << " KiB";
}
