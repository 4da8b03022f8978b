/*
 * Checks the balance and price lookups against a stub server that answers by path. getBalances
 * asks for the three session addresses one after another, adds up the satoshis and converts to
 * coins, or returns an error map at the first bad reply. getPrices instead throws on failure, so
 * its tests go through waitSettled, which holds either the value or the failure. No failure here
 * may raise a toast.
 */
#include "network_fixture.h"
#include "stub_http_server.h"

#include "common/common_info_helper.h"
#include "common/result_map.h"
#include "network/apis/btc_api_service.h"
#include "network/http/http_exception.h"

#include <qcoro/qcorotask.h>

class BTCApiServiceTest : public NetworkFixture {
protected:
    void SetUp() override {
        NetworkFixture::SetUp();
        setEnv("OMBRIX_EXPLORER_API_URL", server.url().toString().toUtf8());
        // The trailing slash is deliberate: the price path must still come out as /api/v1/prices,
        // without a doubled slash.
        setEnv("OMBRIX_PRICE_API_URL", server.url().toString().toUtf8() + "/");
        CommonInfoHelper& info = CommonInfoHelper::instance();
        info.mainAddress = QStringLiteral("tb1pmain");
        info.depositAddress = QStringLiteral("tb1pdeposit");
        info.withdrawAddress = QStringLiteral("tb1pwithdraw");
    }

    // Sets the answers in the order in which the service asks for them. Setting a path again
    // replaces its earlier answer.
    void balances(const QByteArray& main, const QByteArray& deposit, const QByteArray& withdraw) {
        server.on("/api/v2/address/tb1pmain", main);
        server.on("/api/v2/address/tb1pdeposit", deposit);
        server.on("/api/v2/address/tb1pwithdraw", withdraw);
    }

    StubHttpServer server;
    BTCApiService btc;
};

// The sum is 150000000 + 0 + 50000 = 150050000 satoshis, and dividing by 100000000 gives 1.5005.
// Adding whole numbers first keeps rounding out of the sum.
TEST_F(BTCApiServiceTest, SumsWholeSatoshisBeforeDividing) {
    balances(R"({"address":"tb1pmain","balance":"150000000"})", R"({"balance":"0"})",
             R"({"balance":"50000","txs":3})");

    const QVariantMap result = QCoro::waitFor(btc.getBalances());

    ASSERT_FALSE(isFailure(result));
    EXPECT_EQ(result["balance"].metaType().id(), QMetaType::Double);
    EXPECT_DOUBLE_EQ(result["balance"].toDouble(), 1.5005);
    EXPECT_DOUBLE_EQ(result["main"].toDouble(), 1.5);
    ASSERT_EQ(server.requests.size(), 3);
    EXPECT_EQ(server.requests[0].path, "/api/v2/address/tb1pmain");
    EXPECT_EQ(server.requests[1].path, "/api/v2/address/tb1pdeposit");
    EXPECT_EQ(server.requests[2].path, "/api/v2/address/tb1pwithdraw");
    for (const StubHttpServer::Request& request : server.requests) {
        EXPECT_EQ(request.method, "GET");
        // These headers belong to bridge requests; the authorization one carries the bridge token,
        // which the explorer must not receive.
        for (const char* name : {"timestamp", "authorization", "en"})
            EXPECT_FALSE(request.headerNames.contains(name)) << name;
    }
    EXPECT_TRUE(toasts.events.isEmpty());
}

// The bad reply is put on the withdraw address, the last one asked, so two good balances are
// already known by then. Neither they nor a partial sum may appear in the result.
TEST_F(BTCApiServiceTest, AnyBadReplyGivesTheErrorMapWithoutToast) {
    struct Case {
        const char* name;
        QByteArray withdraw;
        int status;
    };
    // Balances must be texts of plain decimal digits, from zero up to the 2100000000000000
    // satoshis of 21 million coins. The last row has a readable body, so it fails by its status
    // alone.
    const Case cases[] = {
        {"number instead of string", R"({"balance":50000})", 200},
        {"not a decimal integer", R"({"balance":"5e4"})", 200},
        {"fraction", R"({"balance":"0.5"})", 200},
        {"negative", R"({"balance":"-5"})", 200},
        {"more than every coin", R"({"balance":"2100000000000001"})", 200},
        {"empty text", R"({"balance":""})", 200},
        {"missing", R"({"unconfirmedBalance":"1"})", 200},
        {"not json", "Bad Gateway", 200},
        {"server error", R"({"balance":"1"})", 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The empty withdraw body is a filler that the next call replaces, this time with a status
        // as well.
        balances(R"({"balance":"150000000"})", R"({"balance":"0"})", {});
        server.on("/api/v2/address/tb1pwithdraw", c.withdraw, c.status);

        const QVariantMap result = QCoro::waitFor(btc.getBalances());

        EXPECT_TRUE(isFailure(result));
        EXPECT_FALSE(result.contains("balance"));
        EXPECT_FALSE(result.contains("main"));
    }
    EXPECT_TRUE(toasts.events.isEmpty());
}

TEST_F(BTCApiServiceTest, EmptyAddressAndUnreachableExplorerFail) {
    balances(R"({"balance":"1"})", R"({"balance":"1"})", R"({"balance":"1"})");
    // An empty address is still sent, as a path ending in a slash. The stub has no answer set for
    // it, so the lookup stops at this second request.
    CommonInfoHelper::instance().depositAddress.clear();
    EXPECT_TRUE(isFailure(QCoro::waitFor(btc.getBalances())));
    EXPECT_EQ(server.requests.last().path, "/api/v2/address/");
    // Nothing after the failed request is asked for.
    EXPECT_EQ(server.requests.size(), 2);

    setEnv("OMBRIX_EXPLORER_API_URL",
           QStringLiteral("http://127.0.0.1:%1").arg(closedPort()).toUtf8());
    EXPECT_TRUE(isFailure(QCoro::waitFor(btc.getBalances())));
    EXPECT_TRUE(toasts.events.isEmpty());
}

// The whole price object is returned, members other than currencies included, which is why three
// entries are expected.
TEST_F(BTCApiServiceTest, PricesAreReturnedWholeOrThrow) {
    server.on("/api/v1/prices", R"({"time":1700000000,"USD":64000.5,"EUR":59000})");
    // If the call failed, the empty map turns that into failed comparisons instead of an access to
    // an empty optional.
    const QVariantMap prices = waitSettled(btc.getPrices()).value.value_or(QVariantMap());
    EXPECT_EQ(prices["USD"], QVariant(64000.5));
    EXPECT_EQ(prices["EUR"], QVariant(qlonglong(59000)));
    EXPECT_EQ(prices.size(), 3);
    EXPECT_EQ(server.requests.last().path, "/api/v1/prices");

    // A list and a non-JSON text fail although their status is 200; the 503 fails although its
    // body is a proper price object.
    for (const auto& [body, status] :
         {std::pair<QByteArray, int>{"[1,2]", 200}, {"not json", 200}, {R"({"USD":1})", 503}}) {
        server.on("/api/v1/prices", body, status);
        EXPECT_TRUE(waitSettled(btc.getPrices()).failure) << body.constData();
    }
    setEnv("OMBRIX_PRICE_API_URL",
           QStringLiteral("http://127.0.0.1:%1").arg(closedPort()).toUtf8());
    EXPECT_TRUE(waitSettled(btc.getPrices()).failure);
    EXPECT_TRUE(toasts.events.isEmpty());
}
