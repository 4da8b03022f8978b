/*
 * Runs the operator service's calls against loopback HTTP servers and checks three things for
 * them: the request that went out, the map that came back and the toasts shown. The fixture points
 * the service at a stub server through the environment and gives it an empty home directory. A
 * test scripts replies by path, drives the coroutine with QCoro::waitFor, then reads the recorded
 * requests and toast events. Both records pile up, so loops clear them before a case whose exact
 * list they compare. One table of endpoints serves the success test and the test with the daemon
 * down.
 */
#include "log_capture.h"
#include "network_fixture.h"
#include "raw_http_server.h"
#include "stub_http_server.h"

#include "common/common_info_helper.h"
#include "common/result_map.h"
#include "network/apis/operator_api_service.h"
#include "network/http/json_text.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <limits>
#include <qcoro/qcorotask.h>

namespace {

// The toast for failures that carry no refusal from the daemon, such as a lost connection or an
// unreadable reply. A JSON object without a usable status gets a different text, one without the
// "1".
const QString unknown1 = QStringLiteral("error:Unknown exception 1. Please try again");

using Call = std::function<QCoro::Task<QVariantMap>(OperatorApiService&)>;

// One service call with the exact request and overlay it must produce.
struct Endpoint {
    const char* path;
    Call call;
    QByteArray body; // empty: no body at all
    QString overlay; // empty: none
};

// The expected bodies rest on the fixture's operatorUuid "42" and mainAddress "tb1pmain", and are
// compared byte for byte, key order included. Amounts are given in coins and expected in satoshis:
// 0.01 becomes 1000000 and 0.001 becomes 100000.
std::vector<Endpoint> endpoints() {
    const QByteArray id = R"({"operator_id":42})";
    return {
        {"/operator/get_public_key", [](auto& s) { return s.getPublicKey(); }, "{}", {}},
        {"/operator/set_encrypted_keys",
         [](auto& s) { return s.setEncryptedKeys("PEGIN", "PEGOUT", "MAIN", "MAIN"); },
         R"({"encrypted_pegin_sk":"PEGIN","encrypted_pegout_sk":"PEGOUT",)"
         R"("encrypted_splitter_sk":"MAIN","encrypted_auth_sk":"MAIN"})",
         {}},
        {"/operator/stake", [](auto& s) { return s.stake(); }, "", "staking..."},
        {"/operator/unstake", [](auto& s) { return s.unStake(); },
         R"({"operator_addr":"tb1pmain"})", "unstaking..."},
        {"/operator/pause", [](auto& s) { return s.pauseReceiveTask(); }, "{}", "pauseing..."},
        {"/operator/resume", [](auto& s) { return s.startReceiveTask(); }, "{}", "starting..."},
        {"/operator/submit_amount_range", [](auto& s) { return s.submitAmountRange(0.01, 0.001); },
         R"({"id":42,"address":"tb1pmain","maxSupportAmount":1000000,"minSupportAmount":100000})",
         "setting..."},
        {"/operator/processing_stats", [](auto& s) { return s.getProcessingStats(); }, id, {}},
        {"/operator/earnings", [](auto& s) { return s.getEarnings(); }, id, {}},
        {"/operator/address_balance_details",
         [](auto& s) { return s.getBalanceDetails(); },
         id,
         {}},
        {"/operator/address_utxo_stats", [](auto& s) { return s.getUtxoStats(); }, id, {}},
        {"/operator/pending_pegin_tasks", [](auto& s) { return s.getPeginTasks(); }, id, {}},
        {"/operator/pending_pegout_tasks", [](auto& s) { return s.getPegoutTasks(); }, id, {}},
        {"/operator/collect_utxos", [](auto& s) { return s.collectUtxos("tb1qdest"); },
         R"({"receiver_address":"tb1qdest"})", "withdraw..."},
    };
}

// The toast events a call with this overlay must record, in order: "staking..." gives
// "loading:staking..." and then "dismiss:". An empty overlay gives an empty list, so such a call
// may record nothing.
QStringList overlayEvents(const QString& overlay) {
    return overlay.isEmpty() ? QStringList{} : QStringList{"loading:" + overlay, "dismiss:"};
}

} // namespace

class OperatorApiServiceTest : public NetworkFixture {
protected:
    void SetUp() override {
        NetworkFixture::SetUp();
        // The service member is constructed before SetUp runs, and some tests change the port
        // later still, so the tests rely on the port being looked up for each call.
        setEnv("OMBRIX_OPERATOR_PORT", QByteArray::number(server.port()));
        // No cookie unless a test writes one.
        setEnv("HOME", home.path().toUtf8());
        // This instance is shared by the whole process and tests change it, so the values the
        // expected bodies depend on are set again for each test.
        CommonInfoHelper& info = CommonInfoHelper::instance();
        info.operatorUuid = QStringLiteral("42");
        info.mainAddress = QStringLiteral("tb1pmain");
    }

    // Writes the daemon's cookie file as the daemon does.
    void writeCookie(const QByteArray& content) {
        // The temporary home starts empty, so the directories have to be made first. Opening with
        // WriteOnly truncates, so a second call replaces the earlier cookie.
        QDir().mkpath(home.path() + "/operator_for_mac/auth");
        QFile cookie(home.path() + "/operator_for_mac/auth/operator.cookie");
        ASSERT_TRUE(cookie.open(QIODevice::WriteOnly));
        cookie.write(content);
    }

    QTemporaryDir home;
    StubHttpServer server;
    OperatorApiService service;
};

TEST_F(OperatorApiServiceTest, EveryEndpointSendsItsBodyAndReturnsData) {
    for (const Endpoint& e : endpoints()) {
        SCOPED_TRACE(e.path);
        // The reply repeats the path in its data, so the result shows both that the right endpoint
        // was asked and that only the content of "data" is returned.
        server.on(e.path, QByteArray(R"({"status":true,"data":{"path":")") + e.path + "\"}}");
        server.requests.clear();
        toasts.events.clear();

        const QVariantMap result = QCoro::waitFor(e.call(service));

        EXPECT_EQ(result, (QVariantMap{{"path", e.path}}));
        ASSERT_EQ(server.requests.size(), 1);
        const StubHttpServer::Request& request = server.requests[0];
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.body, e.body);
        // A call without a body must not announce a content type either; "{}" counts as a body.
        EXPECT_EQ(request.contentType, e.body.isEmpty() ? "" : "application/json");
        for (const char* name : {"timestamp", "authorization", "en"})
            EXPECT_FALSE(request.headerNames.contains(name)) << name;
        EXPECT_EQ(toasts.events, overlayEvents(e.overlay));
    }
}

// The stored id is text but goes out as a JSON number: "42" becomes 42 and "-3" becomes -3. Text
// that is not a number, including the empty string, becomes null, and the request is still sent.
TEST_F(OperatorApiServiceTest, OperatorIdIsANumberOrNull) {
    server.on("/operator/earnings", R"({"status":true})");
    const std::pair<const char*, QByteArray> cases[] = {
        {"42", R"({"operator_id":42})"},
        {"", R"({"operator_id":null})"},
        {"op-7", R"({"operator_id":null})"},
        {"-3", R"({"operator_id":-3})"},
    };
    for (const auto& [uuid, body] : cases) {
        CommonInfoHelper::instance().operatorUuid = uuid;
        server.requests.clear();
        // An accepted reply without data gives an empty map, which is not a failure.
        EXPECT_EQ(QCoro::waitFor(service.getEarnings()), QVariantMap());
        ASSERT_EQ(server.requests.size(), 1);
        EXPECT_EQ(server.requests[0].body, body) << uuid;
    }
    // The "id" field of the amount range follows the same rule as "operator_id". Here 1 becomes
    // 100000000 satoshis and 0.5 becomes 50000000.
    CommonInfoHelper::instance().operatorUuid.clear();
    server.on("/operator/submit_amount_range", R"({"status":true})");
    QCoro::waitFor(service.submitAmountRange(1, 0.5));
    EXPECT_EQ(server.requests.last().body,
              QByteArray(R"({"id":null,"address":"tb1pmain","maxSupportAmount":100000000,)"
                         R"("minSupportAmount":50000000})"));
}

// Amounts must be rounded, not truncated: 0.29 times 10^8 comes out just under 29000000 as a
// double, so truncation would send 28999999. In the last row, neighbouring doubles near 21000000
// are about 3.7e-9 apart, closer than one satoshi, so 20999999.99999999 still rounds to the right
// whole number.
TEST_F(OperatorApiServiceTest, AmountRangeGoesOutInTheNearestWholeSatoshis) {
    server.on("/operator/submit_amount_range", R"({"status":true})");
    struct Case {
        double max, min;
        const char* maxSat;
        const char* minSat;
    };
    // 0.29, 0.57, 0.009 and 0.071 are a hair below their decimal value as doubles.
    const Case cases[] = {
        {0.01, 0.001, "1000000", "100000"},
        {0.29, 0.29, "29000000", "29000000"},
        {0.57, 0.0001, "57000000", "10000"},
        {0.071, 0.009, "7100000", "900000"},
        {2.5, 0.00000001, "250000000", "1"},
        {21000000, 20999999.99999999, "2100000000000000", "2099999999999999"},
    };
    for (const Case& c : cases) {
        server.requests.clear();
        QCoro::waitFor(service.submitAmountRange(c.max, c.min));
        ASSERT_EQ(server.requests.size(), 1);
        const QVariantMap sent = JsonText::decode(server.requests[0].body).toMap();
        EXPECT_EQ(sent["maxSupportAmount"].toString(), c.maxSat) << c.max;
        EXPECT_EQ(sent["minSupportAmount"].toString(), c.minSat) << c.min;
        // Comparing text alone is not enough: an amount that decodes as a double must fail even if
        // it prints the same digits.
        EXPECT_EQ(sent["maxSupportAmount"].metaType().id(), QMetaType::LongLong);
    }
}

// One bad amount, maximum or minimum, is enough to refuse the call before anything is sent. The
// requests are not cleared inside the loop, so the single check after it covers every row.
TEST_F(OperatorApiServiceTest, AmountsWithoutAWholeNumberOfSatoshisAreNeverSent) {
    server.on("/operator/submit_amount_range", R"({"status":true})");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::pair<double, double> refused[] = {
        {nan, 0.001},
        {1, nan},
        {inf, 0.001},
        {1, -inf},
        {1e11, 1},                 // 10^19 satoshis: past the 64-bit range
        {1, -1e11},                // and below it
        {92233720368.54775808, 1}, // exactly 2^63 satoshis
    };
    for (const auto& [max, min] : refused) {
        SCOPED_TRACE(testing::Message() << max << " / " << min);
        toasts.events.clear();
        const QVariantMap result = QCoro::waitFor(service.submitAmountRange(max, min));
        EXPECT_TRUE(isFailure(result));
        // The list holds the failure toast alone, so the "setting..." overlay must not have been
        // shown for a refused amount.
        EXPECT_EQ(toasts.events, QStringList{unknown1});
    }
    EXPECT_TRUE(server.requests.isEmpty());

    // The largest amounts still inside the range go out whole.
    QCoro::waitFor(service.submitAmountRange(92233720368.0, -92233720368.0));
    // 92233720368 times 10^8 is 9223372036800000000, which is 54775807 below the largest 64-bit
    // value. It is a multiple of 1024, the gap between doubles of that size, so the product is
    // exact and can be compared digit for digit.
    ASSERT_EQ(server.requests.size(), 1);
    const QVariantMap sent = JsonText::decode(server.requests[0].body).toMap();
    EXPECT_EQ(sent["maxSupportAmount"].toLongLong(), 9223372036800000000LL);
    EXPECT_EQ(sent["minSupportAmount"].toLongLong(), -9223372036800000000LL);
}

TEST_F(OperatorApiServiceTest, TheCookiesTokenGoesWithEveryCallWhenThereIsOne) {
    server.on("/operator/earnings", R"({"status":true})");
    const QByteArray cookieToken(64, 'c');
    struct Case {
        const char* name;
        // No value means that no file is written, while an empty value writes an empty file; both
        // must lead to a request without the header.
        std::optional<QByteArray> cookie;
        QByteArray sent; // the Authorization header; empty: none at all
    };
    const Case cases[] = {
        {"no cookie file: the plain request", std::nullopt, {}},
        {"a cookie", cookieToken + "\n", "Bearer " + cookieToken},
        {"a cookie that holds no token", "not a token\n", {}},
        {"an empty cookie", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the previous row's cookie, which would otherwise still be there for a row that
        // writes none.
        QFile::remove(home.path() + "/operator_for_mac/auth/operator.cookie");
        if (c.cookie) writeCookie(*c.cookie);
        server.requests.clear();
        // A cookie without a token is no error: the call goes out without authorization and
        // succeeds if the daemon accepts it.
        EXPECT_FALSE(isFailure(QCoro::waitFor(service.getEarnings())));
        ASSERT_EQ(server.requests.size(), 1);
        EXPECT_EQ(server.requests[0].authorization, c.sent);
        // The recorded value alone cannot tell a missing header from an empty one, so the header's
        // presence is checked by name.
        EXPECT_EQ(server.requests[0].headerNames.contains("authorization"), !c.sent.isEmpty());
    }
    // Read afresh for each call: a restarted daemon's new token is used at once.
    writeCookie(QByteArray(64, 'd'));
    QCoro::waitFor(service.getEarnings());
    EXPECT_EQ(server.requests.last().authorization, "Bearer " + QByteArray(64, 'd'));
}

TEST_F(OperatorApiServiceTest, ARefusedCookieIsTheUsualFailureWithAHintInTheLog) {
    server.on("/operator/stake", R"({"status":false,"message":"unauthorized","code":401})", 401);
    writeCookie(QByteArray(64, 'e'));
    // Has to exist before the call, so that the lines written during the call are captured.
    LogCapture log;
    const QVariantMap result = QCoro::waitFor(service.stake());
    EXPECT_TRUE(isFailure(result));
    EXPECT_EQ(toasts.events, (QStringList{"loading:staking...", "dismiss:", unknown1}));
    EXPECT_TRUE(log.text().contains("the daemon refused stake: the token in"))
        << log.text().toStdString();
    EXPECT_TRUE(log.text().contains("did not match its cookie"));
    // The hint may say where the token came from but must not contain the token itself.
    EXPECT_FALSE(log.text().contains(QString(64, QLatin1Char('e'))));
}

// Calls the static method directly with decoded values, so no request or overlay is involved. A
// failure is a map with an "error" key, taken from the message if there is one, then from the code
// ("code 9"), and otherwise just "error". The map keeps the message whole while the toast is
// shortened: 300 characters stay 300 in the map but show as 240 and an ellipsis, followed by the
// code. Seven lines are cut to six in the same way.
TEST_F(OperatorApiServiceTest, ResponseDataInterceptCases) {
    struct Case {
        const char* name;
        QVariant value;
        QVariantMap result;
        QStringList toasts;
    };
    const auto obj = [](const char* json) { return JsonText::decode(json); };
    const Case cases[] = {
        {"caught failure text",
         QStringLiteral("Connection error: refused"),
         {{"error", "Connection error: refused"}},
         {unknown1}},
        {"list body", obj("[1,2]"), {{"error", "[1,2]"}}, {unknown1}},
        {"empty body", QVariant(), {{"error", "null"}}, {unknown1}},
        {"no status",
         obj(R"({"data":{"a":1}})"),
         {{"error", "error"}},
         {"error:Unknown exception. Please try again"}},
        {"null status",
         obj(R"({"status":null})"),
         {{"error", "error"}},
         {"error:Unknown exception. Please try again"}},
        {"refused with message",
         obj(R"({"status":false,"message":"not staked","code":7})"),
         {{"error", "not staked"}},
         {"error:not staked - code (7)"}},
        // A long refusal is cut, never its code.
        {"refused with a long message",
         obj(QByteArray(R"({"status":false,"code":7,"message":")") + QByteArray(300, 'm') + "\"}"),
         {{"error", QString(300, 'm')}},
         {"error:" + QString(240, 'm') + QChar(0x2026) + " - code (7)"}},
        {"refused with seven lines",
         obj(R"({"status":false,"code":7,"message":"1\n2\n3\n4\n5\n6\n7"})"),
         {{"error", "1\n2\n3\n4\n5\n6\n7"}},
         {"error:1\n2\n3\n4\n5\n6" + QString(QChar(0x2026)) + " - code (7)"}},
        {"refused, string code",
         obj(R"({"status":false,"message":"busy","code":"E_BUSY"})"),
         {{"error", "busy"}},
         {"error:busy - code (E_BUSY)"}},
        // Without a message a refusal must still read as a failure.
        {"refused, code only",
         obj(R"({"status":false,"code":9})"),
         {{"error", "code 9"}},
         {"error:null - code (9)"}},
        {"refused, bare",
         obj(R"({"status":false})"),
         {{"error", "error"}},
         {"error:null - code (null)"}},
        {"refused, null message",
         obj(R"({"status":false,"message":null})"),
         {{"error", "error"}},
         {"error:null - code (null)"}},
        {"accepted without data", obj(R"({"status":true})"), {}, {}},
        {"accepted with null data", obj(R"({"status":true,"data":null})"), {}, {}},
        {"accepted with data",
         obj(R"({"status":true,"data":{"txid":"ab"}})"),
         {{"txid", "ab"}},
         {}},
        {"accepted, data not an object",
         obj(R"({"status":true,"data":[1]})"),
         {{"error", R"("data" is not a JSON object: [1])"}},
         {unknown1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        toasts.events.clear();
        const QVariantMap result = OperatorApiService::responseDataIntercept(c.value, "label");
        EXPECT_EQ(result, c.result);
        // Ties isFailure() to the "error" key, so an accepted reply with an empty map must not
        // count as a failure.
        EXPECT_EQ(isFailure(result), c.result.contains("error"));
        EXPECT_EQ(toasts.events, c.toasts);
    }
}

// The HTTP status comes before the body: a 500 fails even though its body says "status":true. Only
// a well-formed refusal shows the daemon's own message and code; the other rows end in the general
// toast.
TEST_F(OperatorApiServiceTest, RefusalsAndBadRepliesFromTheDaemon) {
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        QString toast;
    };
    const Case cases[] = {
        {"server error", 500, R"({"status":true})", unknown1},
        {"no content", 204, "", unknown1},
        {"not json", 200, "Internal error", unknown1},
        {"refused by daemon", 200, R"({"status":false,"message":"no funds","code":3})",
         "error:no funds - code (3)"},
        {"refused without message", 200, R"({"status":false,"code":3})", "error:null - code (3)"},
        {"larger than the cap", 200,
         R"({"status":true,"data":{"pad":")" + QByteArray(5000, 'a') + R"("}})", unknown1},
    };
    // The padded body is 5033 bytes and so exceeds this cap, while the other rows stay far below
    // it and fail for their own reasons.
    setEnv("OMBRIX_OPERATOR_MAX_REPLY_BYTES", "4096");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.on("/operator/stake", c.body, c.status);
        toasts.events.clear();
        const QVariantMap result = QCoro::waitFor(service.stake());
        EXPECT_TRUE(isFailure(result));
        // The overlay goes before the failure's toast.
        EXPECT_EQ(toasts.events, (QStringList{"loading:staking...", "dismiss:", c.toast}));
    }
}

TEST_F(OperatorApiServiceTest, DaemonDownFailsEveryCallWithToast) {
    // Replaces the port set by the fixture, so the stub server is running but not asked.
    setEnv("OMBRIX_OPERATOR_PORT", QByteArray::number(closedPort()));
    for (const Endpoint& e : endpoints()) {
        SCOPED_TRACE(e.path);
        toasts.events.clear();
        const QVariantMap result = QCoro::waitFor(e.call(service));
        ASSERT_TRUE(isFailure(result));
        EXPECT_TRUE(result["error"].toString().startsWith("Connection error"));
        // The overlay must be dismissed even when no connection was made, and before the failure
        // toast. Calls without an overlay record the toast alone.
        EXPECT_EQ(toasts.events, overlayEvents(e.overlay) << unknown1);
    }
}

TEST_F(OperatorApiServiceTest, ADaemonThatNeverAnswersEndsTheCallAtItsDeadline) {
    RawHttpServer frozen;
    // The server still accepts the connection and reads the request, so neither a refused
    // connection nor a closed one can end the call; only the deadline of 300 ms does.
    frozen.stayQuiet();
    setEnv("OMBRIX_OPERATOR_PORT", QByteArray::number(frozen.port()));
    setEnv("OMBRIX_OPERATOR_DEADLINE_MS", "300");

    const QVariantMap result = QCoro::waitFor(service.stake());

    ASSERT_TRUE(isFailure(result));
    EXPECT_TRUE(result["error"].toString().contains("did not end within 300 ms"));
    // The overlay goes, and the usual failure says so: the user can try again at once.
    EXPECT_EQ(toasts.events, (QStringList{"loading:staking...", "dismiss:", unknown1}));
}

TEST_F(OperatorApiServiceTest, DebugLinesCarryAtMostTheFirst2KiBOfABody) {
    // At 102400 characters the padding is far over the limit. It is sent once inside accepted data
    // and once as a refusal's message, so the log lines of both outcomes are measured.
    const QByteArray pad(100 * 1024, 'a');
    server.on("/operator/earnings", R"({"status":true,"data":{"pad":")" + pad + R"("}})");
    server.on("/operator/stake", R"({"status":false,"message":")" + pad + R"(","code":1})");
    LogCapture log;

    // Only the log is shortened: the caller still gets the padding in full.
    EXPECT_EQ(QCoro::waitFor(service.getEarnings())["pad"].toString().size(), pad.size());
    EXPECT_TRUE(isFailure(QCoro::waitFor(service.stake())));

    // The extra 200 characters leave room for the text around the logged part of the body.
    for (const QString& line : LogCapture::lines())
        EXPECT_LE(line.size(), 2048 + 200) << line.left(80).toStdString();
    EXPECT_TRUE(log.text().contains("characters in all"));
}

TEST_F(OperatorApiServiceTest, CallOutlivesItsServiceObject) {
    server.on("/operator/earnings", R"({"status":true,"data":{"total_earnings":5}})");
    // The temporary service is destroyed at the end of this statement, before waitFor runs the
    // call to its end. The coroutine must therefore not use its service object after it first
    // suspends.
    QCoro::Task<QVariantMap> task = OperatorApiService().getEarnings();
    const QVariantMap result = QCoro::waitFor(std::move(task));
    EXPECT_EQ(result["total_earnings"], QVariant(qlonglong(5)));
}
