/*
 * Tests the HTTP layer from the bottom up: JSON decoding and the JSON-RPC envelope, then the
 * bridge transport, then the plain client. Bridge requests go through HttpUtil, which adds
 * headers, shows toasts and logs out on a 401, while PlainHttpClient does none of this and works
 * with limits given to its constructor. Both throw an HttpFailure, which outcome() turns into a
 * pair that the tests can inspect. The bridge tests share process-wide state such as the session
 * and the network manager, so some of them restore it before going on.
 */
#include "network_fixture.h"
#include "raw_http_server.h"

#include "network/http/http_exception.h"
#include "network/http/http_util.h"
#include "network/http/json_rpc_envelope.h"
#include "network/http/json_text.h"
#include "network/http/network_access.h"
#include "network/http/plain_http_client.h"
#include "network/http/request_interceptors.h"

#include "common/common_info_helper.h"

#include "log_capture.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QRegularExpression>
#include <qcoro/qcorotask.h>

namespace {

// Compared as a complete event, so a second toast or a different text fails the test.
const QString transportToast = QStringLiteral("error:Unknown exception 2. Please try again");
// Short enough for a quick test, long enough for loopback.
const HttpLimits quick{1000, 800, 64 * 1024};

// Runs a request to its end: the response, or the failure it threw.
std::pair<std::optional<HttpResponse>, std::optional<HttpFailure>>
outcome(QCoro::Task<HttpResponse> task) {
    // The task is moved because a QCoro task cannot be copied. Of the two optionals returned, the
    // first is set on success and the second on failure.
    Settled<HttpResponse> settled = waitSettled(std::move(task));
    return {settled.value, settled.failure};
}

// Narrows the store's log to deletions, so that other store calls do not disturb the count.
QStringList removals(const QStringList& log) {
    return log.filter(QRegularExpression(QStringLiteral("^remove:")));
}

} // namespace

// Whole numbers must stay integers, because satoshi amounts are checked and added as such. The
// value 12345678901234 does not fit into 32 bits, so it also shows that nothing is cut to int.
TEST(JsonTextTest, KeepsWholeNumbersApartFromReals) {
    const QVariant decoded = JsonText::decode(
        R"({"whole":150000000,"big":12345678901234,"real":0.5,"list":[7,"7",true,null]})");
    ASSERT_EQ(decoded.metaType().id(), QMetaType::QVariantMap);
    const QVariantMap map = decoded.toMap();
    EXPECT_EQ(map["whole"].metaType().id(), QMetaType::LongLong);
    EXPECT_EQ(map["whole"].toLongLong(), 150000000);
    EXPECT_EQ(map["big"].metaType().id(), QMetaType::LongLong);
    EXPECT_EQ(map["real"].metaType().id(), QMetaType::Double);
    const QVariantList list = map["list"].toList();
    ASSERT_EQ(list.size(), 4);
    EXPECT_EQ(list[0].metaType().id(), QMetaType::LongLong);
    EXPECT_EQ(list[1].metaType().id(), QMetaType::QString);
    EXPECT_EQ(list[2].metaType().id(), QMetaType::Bool);
    EXPECT_TRUE(list[3].isNull());
}

// Decoding does not fail on bad input: an HTML page or a truncated object comes back as a string,
// so callers tell it apart by type. An empty body gives an invalid QVariant, and writing an
// invalid QVariant gives "null".
TEST(JsonTextTest, NonJsonBodiesStayText) {
    EXPECT_EQ(JsonText::decode("<html>oops</html>"), QVariant(QStringLiteral("<html>oops</html>")));
    EXPECT_EQ(JsonText::decode(R"({"cut":)").metaType().id(), QMetaType::QString);
    EXPECT_FALSE(JsonText::decode("").isValid());
    EXPECT_EQ(JsonText::toText(QVariant()), "null");
}

// Objects are built from a list of pairs and keep its order; "zeta" before "alpha" would come out
// reversed if the keys were sorted. JsonText::value does the escaping, so the quote in a"b is sent
// as \".
TEST(JsonRpcEnvelopeTest, MembersInFixedOrderWithIdOne) {
    const QByteArray params = JsonText::array({JsonText::object({
        {"zeta", JsonText::value(QStringLiteral("a\"b"))},
        {"alpha", JsonText::value(qlonglong(5))},
    })});
    EXPECT_EQ(
        JsonRpcEnvelope::build("bridge_x", params),
        QByteArray(
            R"({"jsonrpc":"2.0","method":"bridge_x","params":[{"zeta":"a\"b","alpha":5}],"id":1})"));
}

class BridgeTransportTest : public NetworkFixture {};

// The timestamp is read from the fake scheduler, so it can be predicted exactly and moves only
// when the test advances the clock.
TEST_F(BridgeTransportTest, SendsFixedLowerCaseHeadersAndIncreasingTimestamps) {
    RawHttpServer server;
    useBridge(server.url());
    const QByteArray body = R"({"jsonrpc":"2.0","method":"m","params":[],"id":1})";

    ASSERT_TRUE(outcome(HttpUtil::instance().post(body)).first);
    // Moves the fake clock by 1234 ms, which must show up unchanged as the difference between the
    // two timestamp headers.
    scheduler.advance(1234);
    ASSERT_TRUE(outcome(HttpUtil::instance().post(body)).first);

    ASSERT_EQ(server.requests.size(), 2);
    for (const RawHttpServer::Request& request : server.requests) {
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.path, "/bridge");
        EXPECT_EQ(request.body, body);
        const QList<QByteArray> names = request.headerNames();
        for (const char* name : {"content-type", "accept", "authorization", "en", "timestamp"})
            EXPECT_TRUE(names.contains(name)) << name;
        EXPECT_EQ(request.header("content-type"), "application/json");
        EXPECT_EQ(request.header("accept"), "application/json");
        EXPECT_EQ(request.header("authorization"), "Bearer " + token);
        EXPECT_EQ(request.header("en"), "en");
    }
    EXPECT_EQ(server.requests[0].header("timestamp"), QByteArray::number(FakeScheduler::start));
    EXPECT_EQ(server.requests[1].header("timestamp"),
              QByteArray::number(FakeScheduler::start + 1234));
}

// Of the statuses listed, just 200 and 201 succeed; 202 and 204 are failures although they lie in
// the 2xx range. Toast and logout are decided independently of each other.
TEST_F(BridgeTransportTest, OutcomeTable) {
    struct Case {
        int status;
        QByteArray reason;
        bool success;
        bool toast;
        bool logout;
    };
    // A failure raises the toast when the status line has a reason phrase and stays quiet when the
    // phrase is empty. Logging out depends on the code 401 alone, so 401 with an empty phrase logs
    // out without a toast.
    const Case cases[] = {
        {200, "OK", true, false, false},
        {201, "Created", true, false, false},
        {204, "No Content", false, true, false},
        {202, "", false, false, false},
        {401, "Unauthorized", false, true, true},
        {401, "", false, false, true},
        {500, "Internal Server Error", false, true, false},
        {500, "", false, false, false},
        {404, "Not Found", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        SCOPED_TRACE(c.reason.toStdString());
        // Each row gets its own server, so the bridge URL is set anew to match its port.
        RawHttpServer server;
        server.respond(c.status, c.reason, R"({"result":{}})");
        useBridge(server.url());
        toasts.events.clear();
        // An earlier 401 row leaves removals in the store's log and "Login" on the stack, so both
        // are reset to make this row's effects visible.
        store.log.clear();
        navigator.entries.clear();
        navigator.stack = QStringList{QStringLiteral("Home")};

        const auto [response, failure] = outcome(HttpUtil::instance().post("{}"));
        // The logout may outlast the request, so it is given time to finish before the store and
        // the navigator are checked.
        settle();

        EXPECT_EQ(response.has_value(), c.success);
        if (!c.success) {
            ASSERT_TRUE(failure);
            EXPECT_EQ(failure->kind, HttpFailureKind::BadResponse);
            ASSERT_TRUE(failure->response);
            // A refused status still carries its response, from which the caller can read the
            // code.
            EXPECT_EQ(failure->response->statusCode, c.status);
            EXPECT_TRUE(failure->text().contains(QString::number(c.status)));
        } else {
            EXPECT_EQ(response->data, QVariant(QVariantMap{{"result", QVariantMap()}}));
        }
        EXPECT_EQ(toasts.events, c.toast ? QStringList{transportToast} : QStringList{});
        // One logout deletes the six stored entries once.
        EXPECT_EQ(removals(store.log).size(), c.logout ? 6 : 0);
        EXPECT_EQ(CommonInfoHelper::instance().isLoggedOut, c.logout);
        // A logout leaves the dashboard for the login screen, as the logout dialog does.
        EXPECT_EQ(navigator.stack, QStringList{QString(c.logout ? "Login" : "Home")});
        // Clears the isLoggedOut flag set by a 401 row; otherwise the next row would be found
        // logged out without having caused it.
        CommonInfoHelper::instance() = CommonInfoHelper();
    }
}

// With "Login" already at the bottom of the stack, the logout still clears the session but must
// not navigate, or the code screen the user is on would be closed.
TEST_F(BridgeTransportTest, RejectedTokenOnTheLoginScreenKeepsIt) {
    RawHttpServer server;
    server.respond(401, "Unauthorized", R"({"result":{}})");
    useBridge(server.url());
    navigator.stack = QStringList{QStringLiteral("Login"), QStringLiteral("pasteCode")};

    outcome(HttpUtil::instance().post("{}"));
    settle();

    EXPECT_TRUE(CommonInfoHelper::instance().isLoggedOut);
    EXPECT_TRUE(navigator.entries.empty());
}

// No status line ever arrives, so the failure has no response and callers must check for one
// before reading it.
TEST_F(BridgeTransportTest, RefusedConnectionIsAConnectionErrorWithToast) {
    useBridge(QUrl(QStringLiteral("http://127.0.0.1:%1/bridge").arg(closedPort())));

    const auto [response, failure] = outcome(HttpUtil::instance().post("{}"));

    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind, HttpFailureKind::ConnectionError);
    EXPECT_FALSE(failure->response);
    EXPECT_TRUE(failure->text().startsWith("Connection error")) << failure->text().toStdString();
    EXPECT_EQ(toasts.events, QStringList{transportToast});
}

// A receive time-out raises no toast, in contrast to the refused connection above.
TEST_F(BridgeTransportTest, SilentServerFailsAfterReceiveTimeoutWithoutToast) {
    RawHttpServer server;
    server.stayQuiet();
    setEnv("OMBRIX_HTTP_RECEIVE_TIMEOUT_MS", "300");
    useBridge(server.url());

    QElapsedTimer clock;
    clock.start();
    const auto [response, failure] = outcome(HttpUtil::instance().post("{}"));

    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind, HttpFailureKind::ReceiveTimeout);
    // Checked against 250 instead of the configured 300 ms, to leave room for coarse timers.
    EXPECT_GE(clock.elapsed(), 250);
    // The request did reach the server, and it was not sent a second time.
    EXPECT_EQ(server.requests.size(), 1);
    EXPECT_TRUE(toasts.events.isEmpty());
}

// The receive time-out counts from the connection: a peer slow to connect and slow to answer,
// each within its own bound, gets through; a reply that trickles is cut when the receive time-out
// runs out, however much it keeps sending. The connection is slowed by a SOCKS5 front that
// grants it late.
TEST_F(BridgeTransportTest, ReceiveTimeOutCountsFromTheConnectionAndIsNeverRestarted) {
    setEnv("OMBRIX_HTTP_CONNECT_TIMEOUT_MS", "2000");
    setEnv("OMBRIX_HTTP_RECEIVE_TIMEOUT_MS", "2000");
    struct Case {
        const char* name;
        // How long the server holds back the SOCKS5 grant, in ms.
        int connectMs;
        int answerMs; // -1: trickles without end
        std::optional<HttpFailureKind> failure;
    };
    // In the first row both waits stay below 2000 ms, though together they take 2400. In the last
    // row the grant after 3000 ms comes too late for the 2000 ms connect bound, so the failure is
    // a ConnectionTimeout and not a ReceiveTimeout.
    const Case cases[] = {
        {"1.2 s to connect, 1.2 s to answer", 1200, 1200, std::nullopt},
        {"a trickle after a quick connection", 0, -1, HttpFailureKind::ReceiveTimeout},
        {"3 s to connect", 3000, 0, HttpFailureKind::ConnectionTimeout},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawHttpServer server;
        server.connectAfter(c.connectMs);
        if (c.answerMs < 0)
            server.trickle(100, 16);
        else
            server.answerAfter(c.answerMs);
        useBridge(server.url());
        // The same server plays both parts, SOCKS5 front and bridge, so the proxy address uses its
        // port too.
        NetworkAccess::manager().setProxy(
            QNetworkProxy(QNetworkProxy::Socks5Proxy, QStringLiteral("127.0.0.1"), server.port()));

        QElapsedTimer clock;
        clock.start();
        const auto [response, failure] = outcome(HttpUtil::instance().post("{}"));
        // The manager is shared, so the proxy is taken out again right after the request. Doing it
        // later would leave it in place whenever an ASSERT below ends the test early.
        NetworkAccess::manager().setProxy(QNetworkProxy(QNetworkProxy::DefaultProxy));

        if (!c.failure) {
            EXPECT_TRUE(response) << (failure ? failure->text().toStdString() : "");
            // 1200 + 1200 = 2400 ms proves that both delays really took effect.
            EXPECT_GE(clock.elapsed(), 2400) << "past what one 2 s bound from the start allows";
            continue;
        }
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->kind, *c.failure) << failure->text().toStdString();
        // The bound is 2000 ms; the rest is slack for a slow machine. A time-out restarted by
        // arriving bytes would never fire on the endless trickle.
        EXPECT_LT(clock.elapsed(), 3500) << "cut at its bound, not restarted by the trickle";
    }
}

// Plain http to a remote host is refused with a text that names https, while the loopback http
// URLs of the other tests are accepted.
TEST_F(BridgeTransportTest, DisallowedBridgeUrlFailsWithoutSending) {
    useBridge(QUrl(QStringLiteral("http://bridge.example.com/bridge")));

    const auto [response, failure] = outcome(HttpUtil::instance().post("{}"));

    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->text().contains("https")) << failure->text().toStdString();
    EXPECT_TRUE(toasts.events.isEmpty());
}

// Calls the hook directly, without a request. The low-level error text is replaced by a fixed one,
// while kind and message come through unchanged.
TEST_F(BridgeTransportTest, ErrorHookPassesFailureOnWithDefaultMessage) {
    HttpFailure bare;
    bare.kind = HttpFailureKind::Unknown;
    bare.error = QStringLiteral("low-level detail");

    const HttpFailure passed = RequestInterceptors().onError(bare);

    EXPECT_EQ(passed.error, "error message");
    EXPECT_EQ(passed.kind, HttpFailureKind::Unknown);
    EXPECT_TRUE(passed.message.isEmpty());
    EXPECT_TRUE(toasts.events.isEmpty());
}

class PlainClientTest : public NetworkFixture {};

// The 204 set here counts as a success for the plain client, whereas the bridge transport rejects
// it.
TEST_F(PlainClientTest, SendsNoHeadersOfOursAndJsonOnlyWithABody) {
    RawHttpServer server;
    server.respond(204, "No Content");
    useBridge(server.url()); // a configured bridge must not leak into plain calls

    PlainHttpClient client(quick);
    EXPECT_TRUE(outcome(client.get(server.url("/api/v1/prices"))).first);
    // A POST without a body must also go out without a content type; the next call, with "{}",
    // gets application/json.
    EXPECT_TRUE(outcome(client.post(server.url("/operator/stake"))).first);
    EXPECT_TRUE(outcome(client.post(server.url("/operator/pause"), QByteArray("{}"))).first);

    ASSERT_EQ(server.requests.size(), 3);
    for (const RawHttpServer::Request& request : server.requests) {
        for (const char* name : {"timestamp", "authorization", "en"}) {
            // Starts as true so that the check passes only if header() really reports the header
            // as absent.
            bool present = true;
            request.header(name, &present);
            EXPECT_FALSE(present) << name;
        }
    }
    bool hasType = true;
    EXPECT_EQ(server.requests[0].method, "GET");
    server.requests[1].header("content-type", &hasType);
    EXPECT_FALSE(hasType);
    EXPECT_TRUE(server.requests[1].body.isEmpty());
    EXPECT_EQ(server.requests[2].header("content-type"), "application/json");
    EXPECT_EQ(server.requests[2].body, "{}");
    EXPECT_TRUE(toasts.events.isEmpty());
}

// The same kind of answer raises a toast on a bridge request. Here the caller gets the failure
// alone, with the raw body kept in its response.
TEST_F(PlainClientTest, StatusOutsideSuccessRangeIsBadResponseWithoutToast) {
    RawHttpServer server;
    server.respond(500, "Internal Server Error", "boom", "text/plain");

    const auto [response, failure] = outcome(PlainHttpClient(quick).get(server.url("/x")));

    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind, HttpFailureKind::BadResponse);
    EXPECT_EQ(failure->response->body, "boom");
    EXPECT_TRUE(toasts.events.isEmpty());
}

// Every request ends: by its deadline however the peer behaves, at the reply cap however much
// it sends, and at a redirect, which goes nowhere.
TEST_F(PlainClientTest, EveryRequestEndsWithinItsClientsLimits) {
    // The redirect target lives outside the loop, so the requests it received can be counted after
    // the last row.
    RawHttpServer elsewhere;
    struct Case {
        const char* name;
        std::function<void(RawHttpServer&)> serve;
        std::optional<HttpFailureKind> kind; // none: the reply is taken
        const char* text;
        // True where the request ends by running out of time, so that a minimum duration is
        // checked as well.
        bool deadline;
    };
    // The cap applies both to a length announced up front and to bytes that arrive unannounced. It
    // is inclusive: a reply of exactly 64 * 1024 = 65536 bytes is taken whole.
    const Case cases[] = {
        {"never answers", [](RawHttpServer& s) { s.stayQuiet(); }, HttpFailureKind::ReceiveTimeout,
         "did not end within 800 ms", true},
        {"trickles without end", [](RawHttpServer& s) { s.trickle(50, 100); },
         HttpFailureKind::ReceiveTimeout, "did not end within 800 ms", true},
        {"announces more than the cap", [](RawHttpServer& s) { s.stream(50'000'000, true); },
         HttpFailureKind::Unknown, "more than 65536 bytes", false},
        {"sends more than the cap", [](RawHttpServer& s) { s.stream(50'000'000, false); },
         HttpFailureKind::Unknown, "more than 65536 bytes", false},
        {"sends just the cap", [](RawHttpServer& s) { s.stream(64 * 1024, false); }, std::nullopt,
         "", false},
        {"redirects", [&elsewhere](RawHttpServer& s) { s.redirect(elsewhere.url("/x")); },
         HttpFailureKind::BadResponse, "307", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawHttpServer server;
        c.serve(server);
        QElapsedTimer clock;
        clock.start();

        const auto [response, failure] = outcome(PlainHttpClient(quick).get(server.url("/x")));

        ASSERT_EQ(failure.has_value(), c.kind.has_value());
        // Far above the 800 ms deadline; it is there to catch a request that hangs, not to measure
        // precisely.
        EXPECT_LT(clock.elapsed(), 5000);
        if (!c.kind) {
            EXPECT_EQ(response->body.size(), 64 * 1024);
            continue;
        }
        EXPECT_EQ(failure->kind, *c.kind);
        EXPECT_TRUE(failure->text().contains(QLatin1String(c.text)))
            << failure->text().toStdString();
        if (c.deadline) {
            // Allows 100 ms for coarse timers below the 800 ms deadline, but still fails if the
            // request was given up at once.
            EXPECT_GE(clock.elapsed(), 700);
        }
    }
    EXPECT_TRUE(elsewhere.requests.isEmpty()) << "a redirect is never followed";
    EXPECT_TRUE(toasts.events.isEmpty());
}

// A peer that works slowly is not cut off by the connect time-out once the request is out,
// also a POST without a body.
TEST_F(PlainClientTest, ASlowPeerGetsThroughWithinTheDeadline) {
    RawHttpServer server;
    server.respond(200, "OK", R"({"status":true})");
    server.answerAfter(600);
    // The answer comes after 600 ms, past the 200 ms connect time-out but well within the 3000 ms
    // deadline. If the connect timer kept running after the connection was made, both requests
    // would be cut.
    PlainHttpClient client({200, 3000, 64 * 1024});

    for (const bool withBody : {false, true}) {
        SCOPED_TRACE(withBody);
        const auto [response, failure] =
            outcome(client.post(server.url("/operator/stake"),
                                withBody ? std::optional<QByteArray>("{}") : std::nullopt));
        EXPECT_TRUE(response) << (failure ? failure->text().toStdString() : "");
    }
}

// As redirects are not followed, the log line is where the target can be seen.
TEST_F(PlainClientTest, ARedirectIsLoggedWithItsStatusAndTarget) {
    RawHttpServer elsewhere;
    RawHttpServer server;
    // Passes 302 explicitly to show that the logged status is the one received and not a fixed
    // number.
    server.redirect(elsewhere.url("/steal"), 302);
    LogCapture log;

    outcome(PlainHttpClient(quick).get(server.url("/x")));

    EXPECT_TRUE(log.text().contains(QStringLiteral("HTTP 302 from 127.0.0.1:%1 to 127.0.0.1:%2")
                                        .arg(server.port())
                                        .arg(elsewhere.port())))
        << log.text().toStdString();
}
