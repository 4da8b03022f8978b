/*
 * Exercises BridgeApiService against an HTTP server on the loopback interface: a test sets a
 * canned answer, waits for the coroutine with QCoro::waitFor, then compares recorded request
 * bodies, the returned map or stake status, and the toast events. The fixture points the bridge at
 * its server and fills the CommonInfoHelper singleton, from which the service takes the addresses
 * and the public key. The stake query also writes to that singleton, so the table tests put its
 * fields back before a row runs. The invitation reading at the end needs no server, because it
 * feeds decoded JSON straight to a static reader.
 */
#include "log_capture.h"
#include "network_fixture.h"
#include "raw_http_server.h"

#include "common/common_info_helper.h"
#include "common/result_map.h"
#include "network/apis/bridge_api_service.h"
#include "network/http/json_text.h"
#include "platform/logging.h"

#include <QRegularExpression>
#include <qcoro/qcorotask.h>

namespace {

// The event recorded when the transport itself reports a failure. Tests compare whole event lists,
// so this text must match the shown toast to the character.
const QString transportToast = QStringLiteral("error:Unknown exception 2. Please try again");

// Decodes a recorded body so that a test can check single members regardless of their order. A
// body that is not a JSON object becomes an empty map, so a lookup yields an invalid value and the
// comparison fails.
QVariantMap bodyOf(const RawHttpServer::Request& request) {
    return JsonText::decode(request.body).toMap();
}

} // namespace

// GoogleTest builds a new fixture object for each test, so the server's recorded requests do not
// carry over. The server member exists before SetUp runs, which is why its URL can be used there.
class BridgeApiServiceTest : public NetworkFixture {
protected:
    void SetUp() override {
        // The base set-up has to come first, so that what follows changes the environment it has
        // prepared and is not undone by it.
        NetworkFixture::SetUp();
        useBridge(server.url());
        CommonInfoHelper& info = CommonInfoHelper::instance();
        // The three addresses differ so that a swapped pair shows up in the body comparison.
        info.mainAddress = QStringLiteral("tb1pmain");
        info.depositAddress = QStringLiteral("tb1pdeposit");
        info.withdrawAddress = QStringLiteral("tb1pwithdraw");
        info.mainPublicKey = QStringLiteral("02abcdef");
        // A marker for the stake tests: an empty list or a failed query must leave this id as it
        // is.
        info.stakeTxId = QStringLiteral("old-tx");
    }

    // Declared before the service, so it is destroyed after it.
    RawHttpServer server;
    BridgeApiService bridge;
};

// The caller passes the invitation code alone; the three addresses and the public key come from
// the session filled in SetUp. The reply is the whole JSON-RPC body, unlike the two operator
// queries, which hand back the content of "result".
TEST_F(BridgeApiServiceTest, RegisterSendsOrderedParamsAndReturnsWholeBody) {
    server.respond(
        200, "OK",
        R"({"jsonrpc":"2.0","result":{"status":"success","data":{"operator_id":42}},"id":1})");

    const QVariantMap reply = QCoro::waitFor(bridge.register_(QStringLiteral("ABC123")));

    ASSERT_EQ(server.requests.size(), 1);
    // Compared as bytes, because a decoded QVariantMap sorts its keys and would hide a change in
    // member order.
    EXPECT_EQ(server.requests[0].body,
              QByteArray(R"({"jsonrpc":"2.0","method":"bridge_operatorRegister","params":[{)"
                         R"("invitation_code":"ABC123","auth_address":"tb1pmain",)"
                         R"("pegin_address":"tb1pdeposit","pegout_address":"tb1pwithdraw",)"
                         R"("public_key":"02abcdef"}],"id":1})"));
    EXPECT_FALSE(isFailure(reply));
    EXPECT_EQ(reply["result"].toMap()["data"].toMap()["operator_id"], QVariant(qlonglong(42)));
    // The overlay opens before the request and closes after it; a success adds no further event.
    EXPECT_EQ(toasts.events, (QStringList{"loading:", "dismiss:"}));
}

// A JSON-RPC error arrives with HTTP 200, so the transport sees a success. These two calls pass
// the error on in the returned map and leave it to the caller to show something.
TEST_F(BridgeApiServiceTest, JsonRpcErrorReachesRegisterAndInvitationCallersWithoutToast) {
    server.respond(200, "OK",
                   R"({"jsonrpc":"2.0","error":{"code":-32000,"message":"bad code"},"id":1})");

    const QVariantMap registered = QCoro::waitFor(bridge.register_(QStringLiteral("X")));
    // The server repeats the answer set above, so one respond() covers both calls.
    const QVariantMap status = QCoro::waitFor(bridge.invitationStatus(QStringLiteral("CODE9")));

    EXPECT_TRUE(isFailure(registered));
    EXPECT_TRUE(isFailure(status));
    // Here "error" is still the bridge's own object with code and message. The operator queries
    // turn it into a text instead, such as "Bridge error: operator unknown".
    EXPECT_EQ(status["error"].toMap()["message"], "bad code");
    EXPECT_EQ(toasts.events, (QStringList{"loading:", "dismiss:", "loading:", "dismiss:"}));
    ASSERT_EQ(server.requests.size(), 2);
    // The calls were awaited one after the other, so index 1 is the invitation request.
    EXPECT_EQ(bodyOf(server.requests[1])["method"], "bridge_operatorInvitationStatus");
    EXPECT_EQ(bodyOf(server.requests[1])["params"], QVariantList{"CODE9"});
}

// An HTML page with status 200 passes the transport but is no JSON-RPC reply. The service then
// shows the failure itself, after the overlay is gone.
TEST_F(BridgeApiServiceTest, RegisterFailureDismissesThenToastsItsText) {
    server.respond(200, "OK", "<html>maintenance</html>", "text/html");

    const QVariantMap reply = QCoro::waitFor(bridge.register_(QStringLiteral("X")));

    ASSERT_TRUE(isFailure(reply));
    // The toast is checked against the text in the returned map, so the wording may change but the
    // two must stay identical.
    const QString text = reply["error"].toString();
    EXPECT_EQ(toasts.events, (QStringList{"loading:", "dismiss:", "error:" + text}));
}

// Both queries unwrap "result", so its members are found at the top level of the returned map.
TEST_F(BridgeApiServiceTest, QueriesSendTheirParamsAndReturnResult) {
    server.respond(
        200, "OK",
        R"({"jsonrpc":"2.0","result":{"minSupportAmount":100000,"status":"Active"},"id":1})");

    const QVariantMap info = QCoro::waitFor(bridge.queryOperatorInfo());
    const QVariantMap limits = QCoro::waitFor(bridge.queryBridgeOperatorInfo());

    EXPECT_EQ(info["minSupportAmount"], QVariant(qlonglong(100000)));
    EXPECT_EQ(limits["status"], "Active");
    ASSERT_EQ(server.requests.size(), 2);
    EXPECT_EQ(
        server.requests[0].body,
        QByteArray(
            R"({"jsonrpc":"2.0","method":"bridge_queryOperatorInfo","params":["tb1pmain"],"id":1})"));
    EXPECT_EQ(
        server.requests[1].body,
        QByteArray(
            R"({"jsonrpc":"2.0","method":"bridge_queryBridgeOperatorInfo","params":[""],"id":1})"));
    // Only the bridge-limits query shows the overlay.
    EXPECT_EQ(toasts.events, (QStringList{"loading:", "dismiss:"}));
}

// Feeds the same bad answers to both queries, which report differently: queryOperatorInfo logs the
// reason, while queryBridgeOperatorInfo shows it as a toast.
TEST_F(BridgeApiServiceTest, QueryFailures) {
    struct Case {
        const char* name;
        int status;
        QByteArray body;
    };
    // The rows with status 200 get through the transport and fail when the body is read. The 204
    // row fails in the transport, which does not take that status as a success.
    const Case cases[] = {
        {"json-rpc error", 200, R"({"jsonrpc":"2.0","error":{"code":-1,"message":"nope"},"id":1})"},
        {"result is a list", 200, R"({"jsonrpc":"2.0","result":[1],"id":1})"},
        {"result is null", 200, R"({"jsonrpc":"2.0","result":null,"id":1})"},
        {"html body", 200, "<html></html>"},
        {"list body", 200, "[]"},
        {"no content", 204, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.respond(c.status, c.status == 204 ? "No Content" : "OK", c.body);

        // Events pile up across rows and calls, so the list is emptied before each of the two
        // queries.
        toasts.events.clear();
        // A new capture for each row, so that a line logged for an earlier row cannot satisfy the
        // check.
        LogCapture log;
        const QVariantMap info = QCoro::waitFor(bridge.queryOperatorInfo());
        ASSERT_TRUE(isFailure(info));
        // A transport failure toasts its own text; reading failures stay silent here, but the
        // log says why the record was not taken.
        EXPECT_EQ(toasts.events, c.status == 204 ? QStringList{transportToast} : QStringList{});
        // The error passes through logExcerpt first, because the excerpt and not the raw text is
        // what must appear in the log.
        EXPECT_TRUE(log.text().contains("operator information not read: " +
                                        logExcerpt(info["error"].toString())))
            << log.text().toStdString();

        toasts.events.clear();
        const QVariantMap limits = QCoro::waitFor(bridge.queryBridgeOperatorInfo());
        ASSERT_TRUE(isFailure(limits));
        // For the 204 row this builds four events: loading, the transport toast while the overlay
        // is still up, dismiss, then the query's own error. The other rows have the same list
        // without the transport toast.
        QStringList expected{"loading:"};
        if (c.status == 204) expected << transportToast;
        expected << "dismiss:"
                 << "error:" + limits["error"].toString();
        EXPECT_EQ(toasts.events, expected);
    }
}

// The text is a fixed prefix plus the bridge's message; the numeric code does not appear in it.
TEST_F(BridgeApiServiceTest, JsonRpcErrorTextCarriesTheBridgeMessage) {
    server.respond(200, "OK",
                   R"({"jsonrpc":"2.0","error":{"code":-1,"message":"operator unknown"},"id":1})");

    const QVariantMap limits = QCoro::waitFor(bridge.queryBridgeOperatorInfo());

    EXPECT_EQ(limits["error"], "Bridge error: operator unknown");
}

// A refused connection is announced by the transport's toast, a receive time-out by none. The
// query adds nothing of its own in either case, so callers learn of a time-out from the returned
// map.
TEST_F(BridgeApiServiceTest, UnreachableOrSilentBridgeGivesErrorMapWithoutOwnToast) {
    useBridge(QUrl(QStringLiteral("http://127.0.0.1:%1/bridge").arg(closedPort())));
    const QVariantMap refused = QCoro::waitFor(bridge.queryOperatorInfo());
    EXPECT_TRUE(isFailure(refused));
    EXPECT_EQ(toasts.events, QStringList{transportToast});

    RawHttpServer silent;
    silent.stayQuiet();
    // Cuts the wait for the silent server to 200 ms, which keeps the test quick.
    setEnv("OMBRIX_HTTP_RECEIVE_TIMEOUT_MS", "200");
    useBridge(silent.url());
    // Drops the toast of the refused connection, which would otherwise break the emptiness check
    // below.
    toasts.events.clear();
    const QVariantMap timedOut = QCoro::waitFor(bridge.queryOperatorInfo());
    EXPECT_TRUE(isFailure(timedOut));
    EXPECT_TRUE(toasts.events.isEmpty());
}

// A 401 has two effects that must not replace each other: the session is logged out, and the query
// still ends with its failure status.
TEST_F(BridgeApiServiceTest, UnauthorizedLogsOutOnceAndStillFails) {
    server.respond(401, "Unauthorized", R"({"message":"token expired"})");
    // Gives the logout a real entry to delete, so the removal shows in the stored values and not
    // just in the log.
    store.values.insert(CommonInfoHelper::mnemonicKey, QStringLiteral("sealed"));

    const STAKE_STATUS status = QCoro::waitFor(bridge.queryStake());
    // Lets work that may still be pending after the query, such as the logout's removals, finish
    // before the store is inspected.
    settle();

    EXPECT_EQ(status, STAKE_STATUS::STAKE_NON);
    // One logout removes six entries; a second one would bring the count to twelve.
    EXPECT_EQ(store.log.filter(QRegularExpression("^remove:")).size(), 6);
    EXPECT_FALSE(store.values.contains(CommonInfoHelper::mnemonicKey));
    EXPECT_TRUE(CommonInfoHelper::instance().isLoggedOut);
    // The transport's general toast comes first, then the stake query's own error, which names the
    // status code.
    ASSERT_EQ(toasts.events.size(), 2);
    EXPECT_EQ(toasts.events[0], transportToast);
    EXPECT_TRUE(toasts.events[1].contains("401"));
}

// The first record decides both the returned status and the stake id kept in the session. A status
// that is not recognised is still a valid answer and gives STAKE_TO_BE, whereas a record without a
// text id makes the whole query fail with STAKE_NON.
TEST_F(BridgeApiServiceTest, StakeStatusTable) {
    struct Case {
        // Raw JSON that is pasted into the reply as the value of "result".
        const char* result;
        STAKE_STATUS status;
        // The stake id expected in the session after the query.
        const char* txId;
    };
    // Row t4 has the status in lower case and gets STAKE_TO_BE instead of STAKE_ED, so matching is
    // case-sensitive. Rows t11 to t13 get the same fallback for an unknown, an absent and a
    // numeric status, yet their ids are stored. An empty list also gives STAKE_TO_BE but has no id
    // to store. With two records the second is ignored, although its status is CommitteeSigned.
    const Case cases[] = {
        {R"([{"stake_tx_id":"t1","stake_status":"StakeSubmitted"}])", STAKE_STATUS::STAKE_ING,
         "t1"},
        {R"([{"stake_tx_id":"t2","stake_status":"StakeConfirmed"}])", STAKE_STATUS::STAKE_ING,
         "t2"},
        {R"([{"stake_tx_id":"t3","stake_status":"CommitteeSigned"}])", STAKE_STATUS::STAKE_ED,
         "t3"},
        {R"([{"stake_tx_id":"t4","stake_status":"committeesigned"}])", STAKE_STATUS::STAKE_TO_BE,
         "t4"},
        {R"([{"stake_tx_id":"t5","stake_status":"PeginToBeFinished"}])",
         STAKE_STATUS::PEGIN_TO_BE_FINISHED, "t5"},
        {R"([{"stake_tx_id":"t6","stake_status":"PegoutToBeFinished"}])",
         STAKE_STATUS::PEGOUT_TO_BE_FINISHED, "t6"},
        {R"([{"stake_tx_id":"t7","stake_status":"UnstakeToBeSubmitted"}])",
         STAKE_STATUS::UNSTAKE_TO_BE_SUBMITTED, "t7"},
        {R"([{"stake_tx_id":"t8","stake_status":"UnstakeSubmitted"}])",
         STAKE_STATUS::UNSTAKE_SUBMITTED, "t8"},
        {R"([{"stake_tx_id":"t9","stake_status":"UnstakeSubmittedFailed"}])",
         STAKE_STATUS::UNSTAKE_SUBMITTED_FAILED, "t9"},
        {R"([{"stake_tx_id":"t10","stake_status":"Unstaked"}])", STAKE_STATUS::UNSTAKE_ED, "t10"},
        {R"([{"stake_tx_id":"t11","stake_status":"Frozen"}])", STAKE_STATUS::STAKE_TO_BE, "t11"},
        {R"([{"stake_tx_id":"t12"}])", STAKE_STATUS::STAKE_TO_BE, "t12"},
        {R"([{"stake_tx_id":"t13","stake_status":3}])", STAKE_STATUS::STAKE_TO_BE, "t13"},
        {R"([])", STAKE_STATUS::STAKE_TO_BE, "old-tx"},
        {R"([{"stake_tx_id":"first","stake_status":"Unstaked"},)"
         R"({"stake_tx_id":"second","stake_status":"CommitteeSigned"}])",
         STAKE_STATUS::UNSTAKE_ED, "first"},
        // Failures: a toast, STAKE_NON, and the stored id left alone.
        {R"([{"stake_tx_id":77,"stake_status":"CommitteeSigned"}])", STAKE_STATUS::STAKE_NON,
         "old-tx"},
        {R"([{"stake_tx_id":null,"stake_status":"CommitteeSigned"}])", STAKE_STATUS::STAKE_NON,
         "old-tx"},
        {R"([{"stake_status":"CommitteeSigned"}])", STAKE_STATUS::STAKE_NON, "old-tx"},
        {R"(["CommitteeSigned"])", STAKE_STATUS::STAKE_NON, "old-tx"},
        {R"({"stake_tx_id":"t","stake_status":"CommitteeSigned"})", STAKE_STATUS::STAKE_NON,
         "old-tx"},
        {R"(null)", STAKE_STATUS::STAKE_NON, "old-tx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        // The reply is put together as text; the empty-list row, for example, becomes
        // {"jsonrpc":"2.0","id":1,"result":[]}.
        server.respond(200, "OK",
                       QByteArray(R"({"jsonrpc":"2.0","id":1,"result":)") + c.result + "}");
        // The previous row may have stored its own id, so the marker is put back; otherwise an
        // untouched id could not be told from a stale one.
        CommonInfoHelper::instance().stakeTxId = QStringLiteral("old-tx");
        toasts.events.clear();

        EXPECT_EQ(QCoro::waitFor(bridge.queryStake()), c.status);
        EXPECT_EQ(CommonInfoHelper::instance().stakeTxId, c.txId);
        // In this table STAKE_NON goes with exactly one toast, and the other statuses go with
        // none.
        if (c.status == STAKE_STATUS::STAKE_NON) {
            ASSERT_EQ(toasts.events.size(), 1);
            EXPECT_TRUE(toasts.events[0].startsWith("error:Unexpected bridge reply"));
        } else {
            EXPECT_TRUE(toasts.events.isEmpty());
        }
    }
    // The stake query alone sends an object as params.
    EXPECT_EQ(
        server.requests.last().body,
        QByteArray(
            R"({"jsonrpc":"2.0","method":"bridge_queryOperatorStakeStatus","params":{"operator_addr":"tb1pmain"},"id":1})"));
}

// The amount is optional within a record: a missing or unusable one does not fail the query, it
// just leaves the session value alone. When the list has several records, the first one is used.
TEST_F(BridgeApiServiceTest, StakeQueryKeepsTheAmountOfTheLatestRecordThatGaveOne) {
    struct Case {
        const char* result;
        std::optional<qint64> amount; // in the session afterwards; it held 7 before
    };
    // Zero is a real amount and replaces the 7. Text, fractions and negative numbers are refused,
    // and so is 2100000000000001, one satoshi above 21 million coins of 100000000 satoshis each.
    // In the last row the null id fails the whole record, so its amount of 0 is not taken either.
    const Case cases[] = {
        {R"([{"stake_tx_id":"t","stake_status":"CommitteeSigned","amount":100000000}])", 100000000},
        {R"([{"stake_tx_id":"t","stake_status":"Unstaked","amount":0}])", 0},
        {R"([{"stake_tx_id":"t","stake_status":"CommitteeSigned","amount":1},)"
         R"({"stake_tx_id":"u","stake_status":"Unstaked","amount":2}])",
         1},
        // Nothing to go by: the amount known before stands.
        {R"([{"stake_tx_id":"t","stake_status":"CommitteeSigned"}])", 7},
        {R"([{"stake_tx_id":"t","stake_status":"CommitteeSigned","amount":"100000000"}])", 7},
        {R"([{"stake_tx_id":"t","stake_status":"CommitteeSigned","amount":0.5}])", 7},
        {R"([{"stake_tx_id":"t","stake_status":"CommitteeSigned","amount":-1}])", 7},
        {R"([{"stake_tx_id":"t","stake_status":"CommitteeSigned","amount":2100000000000001}])", 7},
        {R"([])", 7},
        {R"([{"stake_tx_id":null,"amount":0}])", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        server.respond(200, "OK",
                       QByteArray(R"({"jsonrpc":"2.0","id":1,"result":)") + c.result + "}");
        // None of the usable amounts in the table is 7, so finding 7 afterwards means that the
        // query wrote nothing.
        CommonInfoHelper::instance().stakeAmount = 7;
        QCoro::waitFor(bridge.queryStake());
        EXPECT_EQ(CommonInfoHelper::instance().stakeAmount, c.amount);
    }
}

// Unlike registration and the invitation check, the stake query shows a JSON-RPC error itself. It
// opens no overlay, so the error is the single event.
TEST_F(BridgeApiServiceTest, StakeQueryOnJsonRpcErrorFailsWithToast) {
    server.respond(200, "OK", R"({"jsonrpc":"2.0","error":{"code":-1,"message":"down"},"id":1})");

    EXPECT_EQ(QCoro::waitFor(bridge.queryStake()), STAKE_STATUS::STAKE_NON);
    EXPECT_EQ(toasts.events, QStringList{"error:Bridge error: down"});
    EXPECT_EQ(CommonInfoHelper::instance().stakeTxId, "old-tx");
}

namespace {

// One answer and the reading expected from it. An empty problem means that the screens can go on
// with the answer.
struct InvitationCase {
    const char* name;
    const char* body; // a successful invitationStatus answer
    QString status;
    QString operatorId;
    QString authAddress;
    QString problem;
};

} // namespace

TEST(InvitationStatusReading, TakesWhatTheScreensUseAndRefusesARegisteredCodeWithoutOperatorId) {
    const QString notAnObject =
        QStringLiteral("Unexpected bridge reply: \"result\" is not an object");
    // Taken from the service's own constant, so a change of wording needs no change here.
    const QString noId = BridgeApiService::noOperatorIdText;
    // A numeric id is read as text, 42 becoming "42", while a numeric auth_address is dropped and
    // reads as empty. An id of two blanks is handed over unchanged but still counts as missing. A
    // missing id is a problem for "registered" alone: the "valid" and "pending" rows have none and
    // pass.
    const InvitationCase cases[] = {
        {"registered",
         R"({"result":{"status":"registered","addresses":{"operator_id":42,"auth_address":"tb1pa"}}})",
         "registered", "42", "tb1pa", ""},
        {"text id", R"({"result":{"status":"registered","addresses":{"operator_id":"op-7"}}})",
         "registered", "op-7", "", ""},
        {"no id", R"({"result":{"status":"registered","addresses":{"auth_address":"tb1pa"}}})",
         "registered", "", "tb1pa", noId},
        {"empty id", R"({"result":{"status":"registered","addresses":{"operator_id":"  "}}})",
         "registered", "  ", "", noId},
        {"null id", R"({"result":{"status":"registered","addresses":{"operator_id":null}}})",
         "registered", "", "", noId},
        {"no addresses", R"({"result":{"status":"registered"}})", "registered", "", "", noId},
        {"valid needs no id", R"({"result":{"status":"valid"}})", "valid", "", "", ""},
        {"address not a text", R"({"result":{"status":"pending","addresses":{"auth_address":7}}})",
         "pending", "", "", ""},
        {"addresses not a map", R"({"result":{"status":"pending","addresses":"tb1pa"}})", "pending",
         "", "", ""},
        {"result not an object", R"({"result":"valid"})", "", "", "", notAnObject},
    };
    for (const InvitationCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto invitation =
            BridgeApiService::readInvitationStatus(JsonText::decode(c.body).toMap());
        EXPECT_EQ(invitation.status, c.status);
        EXPECT_EQ(invitation.operatorId, c.operatorId);
        EXPECT_EQ(invitation.authAddress, c.authAddress);
        EXPECT_EQ(invitation.problem, c.problem);
    }

    // A refused code is a well-formed answer: the reader flags it through isInvalid() and carries
    // the bridge's explanation in message.
    const auto invalid = BridgeApiService::readInvitationStatus(
        JsonText::decode(R"({"result":{"status":"invalid","message":"expired"}})").toMap());
    EXPECT_TRUE(invalid.isInvalid());
    EXPECT_EQ(invalid.message, "expired");
    EXPECT_EQ(invalid.result.value("status"), "invalid") << "the whole result travels on";
}
