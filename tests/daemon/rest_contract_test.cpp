// The daemon's REST contract, against the real binary on a free port.
#include "daemon_harness.h"
#include "file_mode.h"

#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <sys/stat.h>

#include <QDate>
#include <QDeadlineTimer>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTcpServer>
#include <QThread>

#include <gtest/gtest.h>

using namespace daemontest;

namespace {

// Each test starts a daemon of its own through DaemonProcess, waits for it to listen, posts to its
// /operator/ endpoints and compares the HTTP status and the JSON members of the replies. The order
// of calls matters: a daemon begins without operator keys, and the endpoints bound to them refuse
// with code 2001 until handOver has delivered the encrypted keys. The helpers here supply the
// usual request body for statistics, check the common form of a refusal and tell whole numbers
// from other JSON values. Further tests start the daemon with changed environment variables, a
// shared home folder or a local explorer, to reach its access control, its fault plan and its
// start-up checks.
QJsonObject statsBody() {
    return {{QStringLiteral("operator_id"), 42}};
}

// A refusal by the application travels as HTTP 200 and carries its failure in the JSON: status
// false, a numeric code, a message, and a data member that must be present whatever its value.
// Refusals at the HTTP level (401, 404, 405) do not fit this helper, so the tests compare those
// directly. It uses EXPECT throughout, so a table of cases runs on after a failed one.
void expectRefused(const HttpReply& reply, int code, const QString& messagePart) {
    EXPECT_EQ(reply.status, 200) << reply.body.constData();
    EXPECT_EQ(reply.json.value(QStringLiteral("status")), QJsonValue(false))
        << reply.body.constData();
    EXPECT_EQ(reply.json.value(QStringLiteral("code")).toInt(), code) << reply.body.constData();
    EXPECT_TRUE(reply.json.value(QStringLiteral("message")).toString().contains(messagePart))
        << reply.body.constData();
    EXPECT_TRUE(reply.json.contains(QStringLiteral("data")));
}

// JSON has a single number type, so isDouble() is true for 42 and 4.5 alike. toInteger(-1) falls
// back to -1 when there is a fraction: 4.5 is compared with -1 and fails, while 42 equals 42. A
// real -1 equals the fallback and still counts as whole.
bool isWholeNumber(const QJsonValue& value) {
    return value.isDouble() && value.toDouble() == double(value.toInteger(-1));
}

} // namespace

TEST(DaemonRestContract, PublicKeyIsPemThatOpenSslEncryptsTo) {
    DaemonProcess daemon;
    // Nothing below makes sense without a listening daemon, so this has to be an ASSERT, which
    // leaves the test at once. The daemon's own output is added to the failure text to show why it
    // did not start.
    ASSERT_TRUE(daemon.started()) << daemon.output().constData();
    const HttpReply reply = daemon.post(QStringLiteral("get_public_key"), {});
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.json.value(QStringLiteral("status")), QJsonValue(true));
    const QString pem = reply.json.value(QStringLiteral("data"))
                            .toObject()
                            .value(QStringLiteral("public_key"))
                            .toString();
    EXPECT_TRUE(pem.startsWith(QStringLiteral("-----BEGIN PUBLIC KEY-----\n")))
        << pem.toStdString();
    // trimmed() allows a line break after the footer, while the header above must be followed
    // directly by one.
    EXPECT_TRUE(pem.trimmed().endsWith(QStringLiteral("-----END PUBLIC KEY-----")));
    // A 2048-bit key gives 256-byte ciphertexts, 344 Base64 characters.
    EXPECT_EQ(encryptForDaemon(pem, "probe").size(), 344);
    // The same key for every call: the hand-over may come much later.
    EXPECT_EQ(publicKey(daemon), pem);
}

// Three keys stand behind the four members: the splitter and the auth member must hold the same
// key, here keys.main, which is why the reply is checked for three addresses.
TEST(DaemonRestContract, KeyHandOverAcceptsFourEncryptedWifsAndDerivesTheirAddresses) {
    DaemonProcess daemon;
    ASSERT_TRUE(daemon.started()) << daemon.output().constData();
    const KeySetup keys;
    const QJsonObject data = handOver(daemon, keys);
    EXPECT_EQ(data.value(QStringLiteral("main_address")).toString(), keys.main.address);
    EXPECT_EQ(data.value(QStringLiteral("pegin_address")).toString(), keys.pegin.address);
    EXPECT_EQ(data.value(QStringLiteral("pegout_address")).toString(), keys.pegout.address);

    // Key-bound endpoints now answer; none of the secrets reached the daemon's output.
    const HttpReply earnings = daemon.post(QStringLiteral("earnings"), statsBody());
    // Without the hand-over this same request is refused with 2001, so a true status shows that
    // the keys are in use and not merely acknowledged.
    EXPECT_EQ(earnings.json.value(QStringLiteral("status")), QJsonValue(true));
    // Read after the earnings reply, so that the output covers both the hand-over and a request
    // that relies on the keys.
    const QByteArray log = daemon.output();
    // A key could leak in either of two spellings, the WIF text or the raw private key in hex, and
    // finding one says nothing about the other.
    for (const TestKey* key : {&keys.main, &keys.pegin, &keys.pegout}) {
        EXPECT_FALSE(log.contains(key->wif.toLatin1()));
        EXPECT_FALSE(log.contains(key->privateKey.toHex()));
    }
    // This line proves that the hand-over was logged at all; an empty log would pass the checks
    // above.
    EXPECT_TRUE(log.contains("/operator/set_encrypted_keys ok"));
}

TEST(DaemonRestContract, KeyHandOverRefusalsNameTheFailingMember) {
    DaemonProcess daemon;
    ASSERT_TRUE(daemon.started()) << daemon.output().constData();
    const QString pem = publicKey(daemon);
    const KeySetup keys;
    const TestKey other = makeTestKey();
    // 0x80 is the WIF version byte of mainnet and 0xEF that of testnet. The uncompressed key keeps
    // 0xEF so that it gets past the network check and is refused for its missing compression
    // alone.
    const TestKey mainnet = makeTestKey(0x80);
    const TestKey uncompressed = makeTestKey(0xEF, false);
    // A properly encrypted WIF to fill the members that are not under test, so that the refusal
    // has to name the broken one.
    const QString cipher = encryptForDaemon(pem, keys.pegout.wif.toUtf8());

    struct Case {
        const char* name;
        QJsonObject body;
        int code;
        QString messagePart;
    };
    // encryptedKeys takes the WIFs in the order pegin, pegout, splitter, auth. The codes tell how
    // far a member got: 1002 absent, 1003 not a string, 2002 not Base64, 2003 not decryptable,
    // 2004 decrypted but not an acceptable WIF, 2005 good keys that do not belong together. "AAAA"
    // is valid Base64 but yields three bytes, far from the 256 of a ciphertext, so it gets past
    // 2002 and stops at 2003.
    const std::vector<Case> cases = {
        {"splitter differs from auth",
         encryptedKeys(pem, keys.pegin.wif, keys.pegout.wif, other.wif, keys.main.wif), 2005,
         QStringLiteral("encrypted_splitter_sk must hold the same key as encrypted_auth_sk")},
        {"not a WIF",
         encryptedKeys(pem, keys.pegin.wif, QStringLiteral("hello"), keys.main.wif, keys.main.wif),
         2004, QStringLiteral("encrypted_pegout_sk is not a WIF")},
        {"mainnet WIF",
         encryptedKeys(pem, mainnet.wif, keys.pegout.wif, keys.main.wif, keys.main.wif), 2004,
         QStringLiteral("encrypted_pegin_sk is not a testnet WIF")},
        {"uncompressed WIF",
         encryptedKeys(pem, keys.pegin.wif, keys.pegout.wif, keys.main.wif, uncompressed.wif), 2004,
         QStringLiteral("encrypted_auth_sk is not a compressed")},
        {"broken Base64",
         {{QStringLiteral("encrypted_pegin_sk"), cipher},
          {QStringLiteral("encrypted_pegout_sk"), QStringLiteral("@@not*base64@@")},
          {QStringLiteral("encrypted_splitter_sk"), cipher},
          {QStringLiteral("encrypted_auth_sk"), cipher}},
         2002,
         QStringLiteral("encrypted_pegout_sk is not valid Base64")},
        {"Base64 of something not encrypted for this key",
         {{QStringLiteral("encrypted_pegin_sk"), QStringLiteral("AAAA")},
          {QStringLiteral("encrypted_pegout_sk"), cipher},
          {QStringLiteral("encrypted_splitter_sk"), cipher},
          {QStringLiteral("encrypted_auth_sk"), cipher}},
         2003,
         QStringLiteral("encrypted_pegin_sk cannot be decrypted")},
        {"member missing",
         {{QStringLiteral("encrypted_pegin_sk"), cipher},
          {QStringLiteral("encrypted_pegout_sk"), cipher},
          {QStringLiteral("encrypted_auth_sk"), cipher}},
         1002,
         QStringLiteral("\"encrypted_splitter_sk\" is missing")},
        {"member of the wrong type",
         {{QStringLiteral("encrypted_pegin_sk"), 7},
          {QStringLiteral("encrypted_pegout_sk"), cipher},
          {QStringLiteral("encrypted_splitter_sk"), cipher},
          {QStringLiteral("encrypted_auth_sk"), cipher}},
         1003,
         QStringLiteral("\"encrypted_pegin_sk\" must be a string")},
    };
    for (const Case& c : cases) {
        // The checks fail inside expectRefused, whose line numbers are the same for each case; the
        // trace adds the name of the case to the failure.
        SCOPED_TRACE(c.name);
        expectRefused(daemon.post(QStringLiteral("set_encrypted_keys"), c.body), c.code,
                      c.messagePart);
    }
    // Nothing half-accepted: key-bound endpoints still refuse.
    expectRefused(daemon.post(QStringLiteral("earnings"), statsBody()), 2001,
                  QStringLiteral("set_encrypted_keys"));
}

TEST(DaemonRestContract, MalformedRequestsAreRefusedWithACode) {
    DaemonProcess daemon;
    ASSERT_TRUE(daemon.started()) << daemon.output().constData();
    // With the keys in place, a refusal below cannot be the 2001 for missing keys and must come
    // from the request itself.
    handOver(daemon, KeySetup());

    // The body is raw bytes rather than a QJsonObject, because some cases are not JSON objects or
    // not JSON at all.
    struct Case {
        const char* endpoint;
        QByteArray body;
        int code;
        QString messagePart;
    };
    // Numbers are not converted from text: "42" is refused as operator_id just as 4.5 is. The
    // unstake rows climb through the checks in turn, with the address missing (1002), of the wrong
    // type (1003), then a string that is not accepted (3002). An empty body counts as an object
    // without members, so the last row gets 1002 for a missing member and not 1001 for bad JSON.
    const std::vector<Case> cases = {
        {"earnings", "{not json", 1001, QStringLiteral("not valid JSON")},
        {"processing_stats", "[1,2]", 1001, QStringLiteral("must be a JSON object")},
        {"processing_stats", "\"text\"", 1001, QStringLiteral("JSON")},
        {"earnings", R"({"operator_id":"42"})", 1003, QStringLiteral("\"operator_id\"")},
        {"address_utxo_stats", R"({"operator_id":4.5})", 1003, QStringLiteral("whole number")},
        {"unstake", "{}", 1002, QStringLiteral("\"operator_addr\" is missing")},
        {"unstake", R"({"operator_addr":12})", 1003, QStringLiteral("must be a string")},
        {"unstake", R"({"operator_addr":"tb1pnotmine"})", 3002, QStringLiteral("operator_addr")},
        {"submit_amount_range",
         R"({"id":1,"address":"x","maxSupportAmount":"1","minSupportAmount":1})", 1003,
         QStringLiteral("\"maxSupportAmount\" must be a whole number")},
        {"submit_amount_range",
         R"({"id":"1","address":"x","maxSupportAmount":1,"minSupportAmount":1})", 1003,
         QStringLiteral("\"id\"")},
        {"collect_utxos", R"({"receiver_address":null})", 1003, QStringLiteral("receiver_address")},
        {"set_encrypted_keys", "", 1002, QStringLiteral("is missing")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.endpoint) + " " + c.body.toStdString());
        expectRefused(daemon.postRaw(QString::fromLatin1(c.endpoint), c.body), c.code,
                      c.messagePart);
    }
    // Still serving after all of that.
    EXPECT_EQ(
        daemon.post(QStringLiteral("earnings"), statsBody()).json.value(QStringLiteral("status")),
        QJsonValue(true));
}

TEST(DaemonRestContract, UnknownPathsAnd404WrongMethod405) {
    DaemonProcess daemon;
    ASSERT_TRUE(daemon.started()) << daemon.output().constData();
    EXPECT_EQ(daemon.post(QStringLiteral("no_such_thing"), {}).status, 404);
    EXPECT_EQ(request("POST", daemon.port(), QStringLiteral("/elsewhere"), "{}").status, 404);
    // A path that merely begins with a known endpoint must not be routed to it.
    EXPECT_EQ(daemon.post(QStringLiteral("stake/extra"), {}).status, 404);
    // The token is passed along because a GET without one is answered 401 before the method is
    // looked at.
    const HttpReply get = request("GET", daemon.port(), QStringLiteral("/operator/earnings"), {},
                                  10000, daemon.token());
    EXPECT_EQ(get.status, 405);
    EXPECT_EQ(get.json.value(QStringLiteral("status")), QJsonValue(false));
}

TEST(DaemonRestContract, OnlyTheCookiesTokenOpensTheOperatorPaths) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Refusals are logged as a count for each interval. Shortening the interval to 200 ms brings
    // the counts into the output well within the five seconds this test waits for them.
    env.insert(QStringLiteral("OMBRIX_OPERATOR_REFUSAL_LOG_MS"), QStringLiteral("200"));
    DaemonProcess daemon({}, env);
    ASSERT_TRUE(daemon.started()) << daemon.output().constData();
    const QString cookie = daemon.home() + QStringLiteral("/auth/operator.cookie");
    EXPECT_EQ(fileMode(cookie), 0600u);
    EXPECT_EQ(fileMode(daemon.home() + QStringLiteral("/auth")), 0700u);
    const QByteArray token = daemon.token();
    // The cases below build on this length: cutting the token to 63 characters has to make it
    // exactly one too short.
    ASSERT_EQ(token.size(), 64);

    QByteArray wrong = token;
    // Changes one character and keeps the length, so that only a comparison of the content can
    // reject it. An 'a' becomes 'b' and anything else becomes 'a', so the result differs from the
    // real token whatever that starts with.
    wrong[0] = wrong[0] == 'a' ? 'b' : 'a';
    struct Case {
        const char* name;
        QByteArray verb;
        QString path;
        QByteArray token;
    };
    // The token is checked before path and method: an unknown path with a wrong token gives 401
    // and not 404, and a GET without a token gives 401 and not 405. Three cases carry a wrong
    // token, counting the shortened one, and two carry none; the log counts below depend on these
    // numbers, so a new case changes them.
    const Case cases[] = {
        {"no token", "POST", "/operator/get_public_key", {}},
        {"wrong token", "POST", "/operator/get_public_key", wrong},
        {"token cut short", "POST", "/operator/earnings", token.left(63)},
        {"wrong token on an unknown path", "POST", "/operator/no_such_thing", wrong},
        {"no token with another method", "GET", "/operator/earnings", {}},
    };
    for (const Case& c : cases) {
        const HttpReply reply = request(c.verb, daemon.port(), c.path, "{}", 10000, c.token);
        EXPECT_EQ(reply.status, 401) << c.name;
        EXPECT_EQ(reply.json.value(QStringLiteral("status")), QJsonValue(false)) << c.name;
        EXPECT_EQ(reply.json.value(QStringLiteral("code")), QJsonValue(401)) << c.name;
    }
    // The refusals are counted in one line per interval, without the token or any part of the
    // wrong one.
    const auto counted = [](const QByteArray& log, const char* reason) {
        const QRegularExpression count(QStringLiteral("(\\d+) x ") + QLatin1String(reason));
        int total = 0;
        // Refusals of one kind may fall into different intervals and so be split over several
        // lines. Adding up the captured numbers makes the result independent of timing: "2 x" in
        // one line and "1 x" in a later one give 3.
        for (auto it = count.globalMatch(QString::fromUtf8(log)); it.hasNext();)
            total += it.next().captured(1).toInt();
        return total;
    };
    QByteArray log;
    // The condition also refreshes log on each pass, so the checks below all read the same last
    // snapshot. The loop ends when the three refusals are counted or after five seconds, and in
    // the latter case the EXPECTs report what was there.
    for (QDeadlineTimer deadline(5000);
         counted(log = daemon.output(), "401 wrong bearer token") < 3 && !deadline.hasExpired();)
        QThread::msleep(20);
    EXPECT_EQ(counted(log, "401 no bearer token"), 2) << log.data();
    EXPECT_EQ(counted(log, "401 wrong bearer token"), 3) << log.data();
    // The snapshot was taken before the accepted call further down, so a path found here could
    // only come from a refused request. Moving that call up would spoil the check.
    EXPECT_FALSE(log.contains("/operator/get_public_key")) << log.data();
    // Sixteen of the 64 characters are enough to search for, so a shortened token in the log would
    // be found as well.
    EXPECT_FALSE(log.contains(token.left(16)));
    EXPECT_FALSE(log.contains(wrong.left(16)));

    EXPECT_EQ(
        daemon.post(QStringLiteral("get_public_key"), {}).json.value(QStringLiteral("status")),
        QJsonValue(true));
    // Outside /operator/ nothing changes.
    EXPECT_EQ(request("POST", daemon.port(), QStringLiteral("/elsewhere"), "{}").status, 404);
}

TEST(DaemonRestContract, EveryStartReplacesTheCookieButAFailedStartLeavesIt) {
    QTemporaryDir shared; // outlives the daemons' own folders
    const QString home = shared.path();
    // Held by pointer so that reset() can end this daemon in the middle of the test, while the
    // home folder stays for the next one.
    auto first = std::make_unique<DaemonProcess>(QStringList{QStringLiteral("--home"), home});
    ASSERT_TRUE(first->started()) << first->output().constData();
    // Reads the file afresh on each call and gives an empty array when it cannot be opened.
    auto cookie = [&home] {
        QFile file(home + QStringLiteral("/auth/operator.cookie"));
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
    };
    const QByteArray token = cookie();

    // A second daemon in the same home that cannot have the port leaves the cookie alone.
    DaemonProcess refused(
        {QStringLiteral("--home"), home, QStringLiteral("--port"), QString::number(first->port())});
    EXPECT_FALSE(refused.started());
    EXPECT_EQ(cookie(), token);

    // A daemon killed without a word leaves its cookie; the next start replaces it.
    first.reset();
    EXPECT_EQ(cookie(), token);
    DaemonProcess next({QStringLiteral("--home"), home});
    ASSERT_TRUE(next.started()) << next.output().constData();
    EXPECT_NE(cookie(), token);
    // A missing cookie reads as empty, which would also differ from the old token; the length
    // shows that a new one was really written.
    EXPECT_EQ(cookie().size(), 64);
}

TEST(DaemonRestContract, KeyBoundEndpointsRefuseUntilKeysAreSet) {
    DaemonProcess daemon;
    ASSERT_TRUE(daemon.started()) << daemon.output().constData();
    for (const char* endpoint :
         {"stake", "resume", "earnings", "processing_stats", "address_balance_details",
          "address_utxo_stats", "pending_pegin_tasks", "pending_pegout_tasks"}) {
        SCOPED_TRACE(endpoint);
        // The null operator_id must not come back as a type error: while the keys are missing,
        // 2001 is the expected answer. The std::string makes the comparison with "stake" one of
        // text and not of pointers.
        expectRefused(daemon.postRaw(QString::fromLatin1(endpoint),
                                     endpoint == std::string("stake")
                                         ? QByteArray()
                                         : QByteArray("{\"operator_id\":null}")),
                      2001, QStringLiteral("operator keys are not set"));
    }
    // Pausing is always possible: it only stops intake.
    EXPECT_EQ(daemon.post(QStringLiteral("pause"), {}).json.value(QStringLiteral("status")),
              QJsonValue(true));
}

TEST(DaemonRestContract, CollectUtxosRefusesAnythingButASignetAddress) {
    DaemonProcess daemon;
    ASSERT_TRUE(daemon.started()) << daemon.output().constData();
    handOver(daemon, KeySetup());
    const QString taproot = makeTestKey().address;
    // The broken checksum is made by swapping the last character for another from the Bech32
    // alphabet: a final 'q' becomes 'p', anything else becomes 'q'. Length, prefix and characters
    // stay plausible, so only verifying the checksum can catch it.
    const QStringList bad = {
        QString(),
        QStringLiteral("hello"),
        // Mainnet, a broken checksum, surrounding blanks, a legacy testnet address.
        QStringLiteral("bc1p5cyxnuxmeuwuvkwfem96lqzszd02n6xdcjrs20cac6yqjjwudpxqkedrcr"),
        taproot.left(taproot.size() - 1) +
            (taproot.endsWith(QLatin1Char('q')) ? QLatin1Char('p') : QLatin1Char('q')),
        QLatin1Char(' ') + taproot,
        QStringLiteral("mipcBbFg9gMiCh81Kj8tqqdgoZub1ZJRfn"),
    };
    for (const QString& address : bad) {
        SCOPED_TRACE(address.toStdString());
        expectRefused(daemon.post(QStringLiteral("collect_utxos"),
                                  {{QStringLiteral("receiver_address"), address}}),
                      3001, QStringLiteral("not a valid signet address"));
    }
    // A valid address passes the check and reaches the bridge, which is not configured here.
    expectRefused(daemon.post(QStringLiteral("collect_utxos"),
                              {{QStringLiteral("receiver_address"), taproot}}),
                  4001, QStringLiteral("bridge URL is not configured"));
    // Any witness version on signet is a valid receiver.
    expectRefused(daemon.post(QStringLiteral("collect_utxos"),
                              {{QStringLiteral("receiver_address"),
                                QStringLiteral("tb1qw508d6qejxtdg4y5r3zarvary0c5xw7kxpjzsx")}}),
                  4001, QStringLiteral("bridge"));
}

TEST(DaemonRestContract, StatisticsAnswerTheDocumentedShapes) {
    // A stand-in explorer so balances have real numbers behind them.
    QHttpServer explorer;
    // Shared with the route handler by reference and without a lock, because QHttpServer runs its
    // handlers in this thread's event loop. An address without an entry is answered with a balance
    // of "0".
    QHash<QString, QString> balances;
    explorer.route(QStringLiteral("/api/v2/address/<arg>"), [&balances](const QString& address) {
        return QHttpServerResponse(
            QJsonObject{{QStringLiteral("address"), address},
                        {QStringLiteral("balance"), balances.value(address, QStringLiteral("0"))}});
    });
    // Port 0 lets the system choose a free one. The explorer has to listen before the daemon is
    // started, because the chosen port goes into the daemon's command line.
    const quint16 explorerPort = explorer.listen(QHostAddress::LocalHost, 0);
    ASSERT_NE(explorerPort, 0);

    DaemonProcess daemon({QStringLiteral("--explorer-url"),
                          QStringLiteral("http://127.0.0.1:%1").arg(explorerPort)});
    ASSERT_TRUE(daemon.started()) << daemon.output().constData();
    const KeySetup keys;
    handOver(daemon, keys);
    // Balances go in as decimal strings of satoshis and are expected back as JSON numbers:
    // 150000000 here has to reappear as the available_amount of "splitt". They must be in place
    // before the first statistics request below.
    balances.insert(keys.main.address, QStringLiteral("150000000"));
    balances.insert(keys.pegin.address, QStringLiteral("0"));
    balances.insert(keys.pegout.address, QStringLiteral("2500"));

    // A reply without a data object yields an empty one, so the member checks that follow fail one
    // by one instead of crashing.
    auto data = [&](const char* endpoint) {
        const HttpReply reply = daemon.post(QString::fromLatin1(endpoint), statsBody());
        EXPECT_EQ(reply.json.value(QStringLiteral("status")), QJsonValue(true))
            << reply.body.constData();
        return reply.json.value(QStringLiteral("data")).toObject();
    };

    const QJsonObject earnings = data("earnings");
    for (const char* member : {"today_earnings", "monthly_earnings", "total_earnings"}) {
        EXPECT_TRUE(isWholeNumber(earnings.value(QLatin1String(member)))) << member;
        // Nothing has been processed in this fresh daemon, so the sums are zero. The fallback of
        // -1 keeps a missing member from passing as 0.
        EXPECT_EQ(earnings.value(QLatin1String(member)).toInteger(-1), 0) << member;
    }

    const QJsonObject stats = data("processing_stats");
    const QJsonObject pending = stats.value(QStringLiteral("pending")).toObject();
    EXPECT_TRUE(isWholeNumber(pending.value(QStringLiteral("pegin_count"))));
    EXPECT_TRUE(isWholeNumber(pending.value(QStringLiteral("pegout_count"))));
    EXPECT_TRUE(isWholeNumber(stats.value(QStringLiteral("total_processed"))
                                  .toObject()
                                  .value(QStringLiteral("total_count"))));
    EXPECT_TRUE(isWholeNumber(
        stats.value(QStringLiteral("weekly_new")).toObject().value(QStringLiteral("total_count"))));
    // Seven days, newest first, as ISO dates: the dashboard reverses them to draw oldest-left.
    const QJsonArray days = stats.value(QStringLiteral("daily_stats")).toArray();
    // The index is the age in days: entry 0 has to be today and entry 6 the day six days ago.
    ASSERT_EQ(days.size(), 7);
    for (int i = 0; i < 7; ++i) {
        const QJsonObject day = days.at(i).toObject();
        EXPECT_EQ(day.value(QStringLiteral("date")).toString(),
                  QDate::currentDate().addDays(-i).toString(Qt::ISODate));
        EXPECT_TRUE(isWholeNumber(day.value(QStringLiteral("total_count"))));
    }

    const QJsonObject details = data("address_balance_details");
    // Satoshis throughout; the main address is the "splitt" group.
    EXPECT_EQ(details.value(QStringLiteral("splitt"))
                  .toObject()
                  .value(QStringLiteral("available_amount"))
                  .toInteger(-1),
              150000000);
    EXPECT_EQ(details.value(QStringLiteral("pegout"))
                  .toObject()
                  .value(QStringLiteral("available_amount"))
                  .toInteger(-1),
              2500);
    for (const char* group : {"pegin", "pegout", "splitt"}) {
        const QJsonObject g = details.value(QLatin1String(group)).toObject();
        // Just the type is checked for the operating amount, as no particular value is set up for
        // it here.
        EXPECT_TRUE(g.value(QStringLiteral("operating_amount")).isDouble()) << group;
        EXPECT_TRUE(g.value(QStringLiteral("available_amount")).isDouble()) << group;
    }

    const QJsonObject utxo = data("address_utxo_stats");
    // The counts are held to their shape and not to a value: a missing group reads as an empty
    // object, whose members then fail as not being numbers.
    auto expectGroup = [](const QJsonObject& g, const char* name) {
        EXPECT_TRUE(isWholeNumber(g.value(QStringLiteral("total_utxo_count")))) << name;
        EXPECT_TRUE(isWholeNumber(g.value(QStringLiteral("operating_utxos")))) << name;
    };
    expectGroup(utxo.value(QStringLiteral("deposit")).toObject(), "deposit");
    const QJsonObject withdraw = utxo.value(QStringLiteral("withdraw")).toObject();
    for (const char* size : {"small_utxo", "medium_utxo", "large_utxo"})
        expectGroup(withdraw.value(QLatin1String(size)).toObject(), size);

    for (const char* endpoint : {"pending_pegin_tasks", "pending_pegout_tasks"}) {
        const QJsonObject tasks = data(endpoint);
        // The list may be empty, but it has to be there as an array; a missing or null member
        // fails.
        EXPECT_TRUE(tasks.value(QStringLiteral("tasks")).isArray()) << endpoint;
    }
}

// Tests of the application against a failing daemon set OMBRIX_OPERATOR_FAULTS; each fault
// strikes its own endpoint and leaves the others as they were.
TEST(DaemonRestContract, FaultPlanMisbehavesAtItsEndpointsOnly) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The plan is a comma-separated list of endpoint:fault pairs. The blank before "resume"
    // belongs to the test: that entry still has to take effect.
    env.insert(QStringLiteral("OMBRIX_OPERATOR_FAULTS"),
               QStringLiteral("pause:bare, resume:garbage,earnings:hang,get_public_key:exit"));
    DaemonProcess daemon({}, env);
    ASSERT_TRUE(daemon.started()) << daemon.output().constData();

    const HttpReply bare = daemon.post(QStringLiteral("pause"), {});
    EXPECT_EQ(bare.status, 200);
    EXPECT_EQ(bare.json.value(QStringLiteral("status")), QJsonValue(false)) << bare.body.data();
    EXPECT_FALSE(bare.json.contains(QStringLiteral("message"))) << bare.body.data();

    const HttpReply garbage = daemon.post(QStringLiteral("resume"), {});
    EXPECT_EQ(garbage.status, 200);
    // fromJson returns a null document when it cannot parse the bytes, so this demands a body that
    // is not JSON behind an ordinary 200.
    EXPECT_TRUE(QJsonDocument::fromJson(garbage.body).isNull()) << garbage.body.data();

    // A status of 0 stands for no HTTP answer. The limit of 1000 ms keeps the wait for a reply
    // that will not come short.
    const HttpReply unanswered = request(
        "POST", daemon.port(), QStringLiteral("/operator/earnings"), "{}", 1000, daemon.token());
    EXPECT_EQ(unanswered.status, 0) << unanswered.body.data();
    // One request left hanging must not block the others: this endpoint still gives its normal
    // refusal, 2001, as no keys were handed over.
    expectRefused(daemon.post(QStringLiteral("processing_stats"), statsBody()), 2001,
                  QStringLiteral("operator keys are not set"));

    // This has to be the last request, because the fault ends the process; the caller sees a
    // status of 0, as with the hanging endpoint.
    EXPECT_EQ(daemon.post(QStringLiteral("get_public_key"), {}).status, 0);
    int exitCode = 0;
    ASSERT_TRUE(daemon.waitForExit(5000, &exitCode));
    EXPECT_EQ(exitCode, 1);
    EXPECT_TRUE(daemon.output().contains("fault: the daemon ends at this request"));
}

TEST(DaemonRestContract, PaceStepsAndFaultsFromTheEnvironmentAreChecked) {
    QTemporaryDir home;
    const QStringList args{QStringLiteral("--home"), home.path(), QStringLiteral("--port"),
                           QStringLiteral("0")};
    struct Case {
        const char* name;
        const char* value;
        int exitCode;
        const char* says;
    };
    // Exit code 2 marks a setting that was rejected. "start:exit" is a valid plan that is carried
    // out, hence code 1, whereas "start:hang" is rejected although "hang" is a fault for an
    // endpoint. A bad pace or step value is reported under the name of the command-line option
    // even though it came from the environment.
    for (const Case& c :
         {Case{"OMBRIX_OPERATOR_FAULTS", "stake:melt", 2, "not a fault"},
          Case{"OMBRIX_OPERATOR_FAULTS", "start:hang", 2, "not a fault"},
          Case{"OMBRIX_OPERATOR_PACE", "0", 2, "--pace must be"},
          Case{"OMBRIX_OPERATOR_STEPS", "x", 2, "--steps must be"},
          Case{"OMBRIX_OPERATOR_FAULTS", "start:exit", 1, "ends before it listens"}}) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        // A fresh copy for each case, so that the bad value of one does not carry over into the
        // next.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(c.name), QString::fromLatin1(c.value));
        const RunResult run = runProgram(daemonBinary(), args, env, 10000);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.out.toStdString() << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QString::fromLatin1(c.says))) << run.err.toStdString();
    }

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("OMBRIX_OPERATOR_PACE"), QStringLiteral("0.25"));
    DaemonProcess daemon({}, env);
    ASSERT_TRUE(daemon.started()) << daemon.output().constData();
    // The line about the pace may reach the output later than the sign that the daemon has
    // started, so it is polled for up to five seconds.
    QDeadlineTimer deadline(5000);
    while (!daemon.output().contains("pace 0.25 s") && !deadline.hasExpired())
        QThread::msleep(20);
    EXPECT_TRUE(daemon.output().contains("pace 0.25 s")) << daemon.output().constData();
}
