/*
 * Runs the devnet server on a loopback port and tests it over HTTP: tokens, JSON-RPC calls and
 * errors, explorer and price pages, and the request log. post() and get() send a request and
 * finish() waits for the answer and copies it into a Reply; rpc() wraps post() in a JSON-RPC
 * envelope. The server works on the fixture's own state object, so a test can prepare data on it
 * directly or through admin methods. The fixture is built anew for each test, which the expected
 * default limits and step count rely on.
 */
#include "devnet_server.h"
#include "devnet_state.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>

using namespace devnet;

namespace {

// The two values differ so that a test can tell which token was accepted. Neither contains the
// other, so the log test can search for them separately.
constexpr char kToken[] = "test-token-123";
constexpr char kAdminToken[] = "test-admin-token-456";

struct Reply {
    int status = 0;
    QByteArray reason;
    QByteArray body;
    QByteArray contentType;
    // A body that is not a JSON object gives an empty object, whose missing keys read as 0 or an
    // empty string. A malformed reply therefore fails the value checks and does not crash the
    // test.
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

// The real server on a free loopback port, spoken to through a real network manager.
class DevnetServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        server = std::make_unique<DevnetServer>(state, QByteArray(kToken), QByteArray(kAdminToken));
        // Port 0 lets the system pick a free port, so runs side by side do not collide. listen()
        // returns the chosen port, and 0 is taken as failure.
        port = server->listen(0);
        ASSERT_NE(port, 0);
    }

    QUrl url(const QString& path) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path));
    }

    // Takes over the reply and schedules its deletion, so the caller must not use it afterwards.
    // isFinished() is asked first because the spy would wait in vain for a signal that has already
    // passed. wait() runs the event loop for up to 5 seconds; on a timeout the test is marked as
    // failed but goes on, with status 0 if no response arrived.
    Reply finish(QNetworkReply* reply) {
        QSignalSpy finished(reply, &QNetworkReply::finished);
        EXPECT_TRUE(reply->isFinished() || finished.wait(5000));
        Reply out;
        out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        out.reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
        out.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
        out.body = reply->readAll();
        reply->deleteLater();
        return out;
    }

    // The admin token opens every method.
    Reply post(const QByteArray& body, const QByteArray& token = kAdminToken) {
        QNetworkRequest request(url(QStringLiteral("/bridge")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        // A null token sends no header at all, while an empty but non-null one would still send
        // the word Bearer.
        if (!token.isNull()) request.setRawHeader("authorization", "Bearer " + token);
        return finish(nam.post(request, body));
    }

    // params is a general JSON value because the stake status query takes an object where other
    // methods take an array. JSON-RPC errors also come with status 200, so passing this check does
    // not mean the call succeeded; callers have to look at the result.
    QJsonObject rpc(const QString& method, const QJsonValue& params, const QJsonValue& id = 1) {
        const QJsonObject envelope{
            {"jsonrpc", "2.0"}, {"method", method}, {"params", params}, {"id", id}};
        const Reply r = post(QJsonDocument(envelope).toJson(QJsonDocument::Compact));
        EXPECT_EQ(r.status, 200);
        return r.json();
    }

    // Sends no token, so a 200 through this helper also shows that the page is open to anyone.
    Reply get(const QString& path) { return finish(nam.get(QNetworkRequest(url(path)))); }

    // Declared before server, which is built on it: members are destroyed in reverse order, so the
    // server goes first.
    DevnetState state{DevnetState::kDefaultStakeAmount, 11u};
    std::unique_ptr<DevnetServer> server;
    quint16 port = 0;
    QNetworkAccessManager nam;
};

const QString kMain =
    QStringLiteral("tb1phfgqgu8xrr444j42c76e780nnw37tlzucepf5qencw0x0jvpcdts3malla");

TEST_F(DevnetServerTest, WrongOrMissingTokenGets401) {
    const QByteArray body = R"({"jsonrpc":"2.0","method":"admin_state","params":[],"id":1})";
    // The second value is the bridge token with one character added, and the third is null, which
    // leaves the header out. The same body passes with the admin token at the end, so the refusals
    // come from the token and not from the call.
    for (const QByteArray& token : {QByteArray("wrong"), QByteArray(kToken) + "x", QByteArray()}) {
        const Reply r = post(body, token);
        EXPECT_EQ(r.status, 401);
        EXPECT_EQ(r.reason, "Unauthorized");
        EXPECT_EQ(r.json(), QJsonObject({{"error", "unauthorized"}}));
    }
    EXPECT_EQ(post(body).status, 200);
}

// The bridge's token is the daemon's and the application's too: it never reaches the scenario
// controls, whose own token opens every method.
TEST_F(DevnetServerTest, AdminMethodsTakeTheirOwnToken) {
    struct Case {
        const char* method;
        const char* token;
        int status;
    };
    const Case cases[] = {
        {"admin_fund", kToken, 401},
        {"admin_state", kToken, 401},
        {"admin_state", kAdminToken, 200},
        {"bridge_queryBridgeOperatorInfo", kToken, 200},
        {"bridge_queryBridgeOperatorInfo", kAdminToken, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " with " + c.token);
        const QJsonObject call{
            {"jsonrpc", "2.0"}, {"method", c.method}, {"params", QJsonArray{}}, {"id", 1}};
        // A 200 shows just that the token was accepted, as a JSON-RPC error would carry the same
        // status. For admin_fund with empty params, the 401 shows that the token decides before
        // any complaint about params is sent.
        EXPECT_EQ(post(QJsonDocument(call).toJson(QJsonDocument::Compact), c.token).status,
                  c.status);
    }
}

TEST_F(DevnetServerTest, EnvelopeErrorsFollowJsonRpc) {
    struct Case {
        QByteArray body;
        int code;
        QJsonValue id;
    };
    // The id comes back with its own type, 7 as a number and "abc" as a string. It is null when
    // the body cannot be parsed, and also for the batch, which is refused as a whole although the
    // call inside has id 1. The 1.0 envelope is refused too, but its id 4 is readable and
    // returned. For admin_fund, both 1.5 and "100" fail: an amount must be a whole JSON number.
    const Case cases[] = {
        {"{not json", -32700, QJsonValue::Null},
        {"", -32700, QJsonValue::Null},
        {R"([{"jsonrpc":"2.0","method":"admin_state","id":1}])", -32600, QJsonValue::Null},
        {R"({"jsonrpc":"1.0","method":"admin_state","id":4})", -32600, 4},
        {R"({"jsonrpc":"2.0","method":"bridge_nope","params":[],"id":7})", -32601, 7},
        {R"({"jsonrpc":"2.0","method":"bridge_nope","params":[],"id":"abc"})", -32601, "abc"},
        {R"({"jsonrpc":"2.0","method":"bridge_queryOperatorInfo","params":"x","id":2})", -32602, 2},
        // the stake query takes an object, not an array
        {R"({"jsonrpc":"2.0","method":"bridge_queryOperatorStakeStatus","params":[{"operator_addr":"a"}],"id":3})",
         -32602, 3},
        {R"({"jsonrpc":"2.0","method":"admin_fund","params":[{"address":"tb1x","amount":1.5}],"id":5})",
         -32602, 5},
        {R"({"jsonrpc":"2.0","method":"admin_fund","params":[{"address":"tb1x","amount":"100"}],"id":6})",
         -32602, 6},
        {R"({"jsonrpc":"2.0","method":"bridge_queryOperatorInfo","params":["nobody"],"id":8})",
         -32000, 8},
    };
    for (const auto& c : cases) {
        const Reply r = post(c.body);
        // The error travels in the body, so the HTTP status stays 200 even when the request is not
        // JSON.
        EXPECT_EQ(r.status, 200) << c.body.toStdString();
        const QJsonObject json = r.json();
        EXPECT_EQ(json.value("jsonrpc").toString(), "2.0");
        EXPECT_FALSE(json.contains("result"));
        EXPECT_EQ(json.value("error").toObject().value("code").toInt(), c.code)
            << c.body.toStdString();
        EXPECT_FALSE(json.value("error").toObject().value("message").toString().isEmpty());
        EXPECT_EQ(json.value("id"), c.id) << c.body.toStdString();
    }
    EXPECT_EQ(post("{not json").json().value("error").toObject().value("message").toString(),
              "Parse error");
}

TEST_F(DevnetServerTest, ApplicationQueriesAnswerInTheirShapes) {
    // The server makes the code, so the test reads it back and does not expect a fixed one. The
    // status query uses id 9, not the default 1, so that a constant id in the reply would be
    // noticed.
    const QString code = rpc("admin_createInvitation", QJsonArray())
                             .value("result")
                             .toObject()
                             .value("code")
                             .toString();
    QJsonObject reply = rpc("bridge_operatorInvitationStatus", QJsonArray{code}, 9);
    EXPECT_EQ(reply.value("id").toInt(), 9);
    EXPECT_EQ(reply.value("result").toObject().value("status").toString(), "valid");

    // These are the limits of a fresh state, so this has to come before admin_setLimits below.
    reply = rpc("bridge_queryBridgeOperatorInfo", QJsonArray{""});
    EXPECT_EQ(reply.value("result").toObject(), QJsonObject({{"min_pegin_amount", 100000},
                                                             {"max_pegin_amount", 100000000},
                                                             {"min_pegout_amount", 100000},
                                                             {"max_pegout_amount", 100000000}}));

    // No stake was made in this test, and that is answered with an empty array, neither null nor
    // an error.
    reply = rpc("bridge_queryOperatorStakeStatus", QJsonObject{{"operator_addr", kMain}});
    EXPECT_EQ(reply.value("result"), QJsonValue(QJsonArray()));

    // One of the four limits is sent. The maximum drops from 100000000 to 5000000 while the
    // minimum stays at 100000, so limits left out keep their values.
    reply = rpc("admin_setLimits", QJsonArray{QJsonObject{{"max_pegin_amount", 5000000}}});
    EXPECT_EQ(reply.value("result").toObject().value("max_pegin_amount").toInteger(), 5000000);
    EXPECT_EQ(reply.value("result").toObject().value("min_pegin_amount").toInteger(), 100000);
    reply = rpc("admin_advance", QJsonArray());
    EXPECT_EQ(reply.value("result").toObject().value("step").toInt(), 1);
}

TEST_F(DevnetServerTest, ExplorerServesBalancesAsStrings) {
    const QJsonObject funded =
        rpc("admin_fund", QJsonArray{QJsonObject{{"address", kMain}, {"amount", 150000000}}});
    EXPECT_EQ(funded.value("result").toObject().value("balance").toInteger(), 150000000);

    Reply r = get("/api/v2/address/" + kMain);
    EXPECT_EQ(r.status, 200);
    QJsonObject json = r.json();
    // The admin reply gives the balance as a number but the explorer gives it as a string, so the
    // type is checked along with the digits.
    EXPECT_TRUE(json.value("balance").isString());
    EXPECT_EQ(json.value("balance").toString(), "150000000");
    EXPECT_EQ(json.value("address").toString(), kMain);
    EXPECT_EQ(json.value("txs").toInt(), 1);

    // The echoed address shows that %20 is decoded. An address that holds nothing is not an error
    // but has balance 0; leaving the address out gives 400.
    r = get("/api/v2/address/some%20text");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.json().value("balance").toString(), "0");
    EXPECT_EQ(r.json().value("address").toString(), "some text");

    r = get("/api/v2/address/");
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(r.json(), QJsonObject({{"error", "address missing"}}));
}

TEST_F(DevnetServerTest, PricesAndPages) {
    Reply r = get("/api/v1/prices");
    EXPECT_EQ(r.status, 200);
    const QJsonObject prices = r.json();
    // Prices are JSON numbers, unlike the explorer's balances.
    EXPECT_TRUE(prices.value("USD").isDouble());
    EXPECT_GT(prices.value("USD").toDouble(), 0);
    EXPECT_TRUE(prices.contains("EUR"));
    EXPECT_GT(prices.value("time").toInteger(), 1700000000);

    // A stake's page names the transaction and follows its status.
    rpc("admin_fund", QJsonArray{QJsonObject{{"address", kMain}, {"amount", 100000000}}});
    // Invitation and registration go straight to the state object, while funding and staking go
    // through the server. The stake finds the operator because both work on the same state, and it
    // repeats the addresses given at registration.
    const QString code = state.createInvitation();
    ASSERT_TRUE(
        state
            .registerOperator({code, kMain,
                               "tb1pqrguc0dyznn4rwhjxewhkfzdhqr069uhs0q29x3qxv5exzh26mlqz4yv6x",
                               "tb1p26kumuhf2kly4ra9h4y5pu72fjt5wkpjakhh6vt78xpvpu50r5sqm7g780",
                               "03" + QString(64, QLatin1Char('b'))})
            .ok());
    const QJsonObject staked = rpc(
        "bridge_operatorStake",
        QJsonArray{QJsonObject{
            {"operator_addr", kMain},
            {"pegin_address", "tb1pqrguc0dyznn4rwhjxewhkfzdhqr069uhs0q29x3qxv5exzh26mlqz4yv6x"},
            {"pegout_address", "tb1p26kumuhf2kly4ra9h4y5pu72fjt5wkpjakhh6vt78xpvpu50r5sqm7g780"}}});
    const QString txid = staked.value("result").toObject().value("txid").toString();
    // An ASSERT, because the id becomes part of the next URL; after an error reply it would be
    // empty.
    ASSERT_EQ(txid.size(), 64);
    r = get("/zh/signet/tx/" + txid);
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(r.contentType.startsWith("text/html"));
    EXPECT_TRUE(r.body.contains(txid.toLatin1()));
    EXPECT_TRUE(r.body.contains("StakeSubmitted"));

    // This id has the right length but names no transaction, hence 404. Text that cannot be an id
    // gets 400 below.
    EXPECT_EQ(get("/zh/signet/tx/" + QString(64, QLatin1Char('0'))).status, 404);
    r = get("/zh/signet/tx/%3Cscript%3E");
    EXPECT_EQ(r.status, 400);
    // The path decodes to text in angle brackets, which the error page must not repeat as it came.
    EXPECT_FALSE(r.body.contains("<script>"));
    EXPECT_EQ(get("/elsewhere").status, 404);
    // The path exists but is meant for POST, so the answer is 405 and not 404.
    EXPECT_EQ(get("/bridge").status, 405);
}

} // namespace

TEST_F(DevnetServerTest, RequestLogHoldsMethodPathAndBodyButNoHeaders) {
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("requests.log"));
    // Under 022 a file created with the usual 0666 would end up as 0644. Expecting 0600 therefore
    // shows that the server narrows the mode itself and does not depend on a strict umask of
    // whoever runs the tests. The previous mask is put back after the call.
    const mode_t umask = ::umask(022);
    ASSERT_TRUE(server->setRequestLog(log));
    ::umask(umask);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(log).constData(), &info), 0);
    // The mask drops the file type bits and keeps the permission bits together with setuid, setgid
    // and sticky.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    const QByteArray body = R"({"jsonrpc":"2.0","method":"admin_state","params":[],"id":1})";
    EXPECT_EQ(post(body).status, 200);
    EXPECT_EQ(get(QStringLiteral("/api/v2/address/") + kMain).status, 200);
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Read while the server is still running, so an entry must have reached the file by the time
    // its reply has arrived.
    const QByteArray lines = file.readAll();
    // An entry is method, path and body separated by spaces. A GET has no body, so its line keeps
    // the space before the newline.
    EXPECT_EQ(lines, "POST /bridge " + body + "\nGET /api/v2/address/" + kMain.toUtf8() + " \n");
    EXPECT_FALSE(lines.contains(kToken));
    EXPECT_FALSE(lines.contains(kAdminToken));
}
