// The reference daemon's client of the bridge and the explorer, in this process against
// servers on loopback: a redirect is a failure that sends nothing on, a reply too large is
// never held, and one that trickles ends at the time-out.
#include "raw_http_server.h"

#include "bridge_client.h"
#include "daemon_error.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QNetworkAccessManager>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace ombrix::daemon;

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
