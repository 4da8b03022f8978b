/*
 * Serves the application's network peers from one in-process HTTP stub and points the environment
 * variables at it. Bridge requests share one path and are told apart by their JSON-RPC method,
 * looked up in m_bridge; daemon, explorer and price requests are told apart by path. SetUp fills
 * in default answers that a test can replace through the helper methods, and the call counters
 * read what was requested. Timers follow the fake clock, but replies travel over real sockets,
 * which is why waitUntil and drain run the event loop in real time.
 */
#include "dashboard_fixture.h"
#include "wait_until.h"

#include "common/common_info_helper.h"
#include "common/navigator.h"
#include "main/my_app.h"
#include "network/http/http_util.h"
#include "server/timers/shared_pollers.h"
#include "ui/ui_utils/theme.h"
#include "ui/widgets/route_stack.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

namespace {

// A Qt message handler is a plain function with no room for state, so the handler to forward to
// and restore is kept at file level.
QtMessageHandler g_previousHandler = nullptr;

void capture(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    DashboardFixture::messages().append(text);
    // Debug and info lines go only into the list; warnings and worse also reach the previous
    // handler, so they still show in the test output.
    if (type != QtDebugMsg && type != QtInfoMsg && g_previousHandler)
        g_previousHandler(type, context, text);
}

const QString mainAddress =
    QStringLiteral("tb1pmainaddressforthedashboardtests0000000000000000000000000");

} // namespace

QStringList& DashboardFixture::messages() {
    // The list is static because the message handler has no fixture instance to reach; SetUp
    // empties it for each test.
    static QStringList lines;
    return lines;
}

void DashboardFixture::SetUp() {
    UiFixture::SetUp();
    messages().clear();
    g_previousHandler = qInstallMessageHandler(capture);
    // Later rules win in Qt's filter, so the second line silences Qt's own debug output after the
    // first has switched all debug output on.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true\nqt.*.debug=false"));

    m_env.set("OMBRIX_BRIDGE_URL", peers.url(QStringLiteral("/bridge")));
    m_env.set("OMBRIX_BRIDGE_TOKEN", QStringLiteral("dashboard-test-token"));
    m_env.set("OMBRIX_OPERATOR_PORT", QString::number(peers.port()));
    m_env.set("OMBRIX_EXPLORER_API_URL", peers.url({}));
    m_env.set("OMBRIX_PRICE_API_URL", peers.url({}));
    // Has to follow the variables above, so that whatever is set up anew reads this test's
    // addresses; TearDown keeps the same order, restoring the environment and then resetting.
    HttpUtil::resetForTests();

    // The welcome route loads the session from the store; views hosted alone read it as set.
    CommonInfoHelper& session = CommonInfoHelper::instance();
    session.operatorUuid = QStringLiteral("7");
    session.mainAddress = mainAddress;
    session.depositAddress = QStringLiteral("tb1pdeposit");
    session.withdrawAddress = QStringLiteral("tb1pwithdraw");
    store.values.insert(CommonInfoHelper::operatorUuidKey, session.operatorUuid);
    store.values.insert(CommonInfoHelper::mainAddressKey, session.mainAddress);
    store.values.insert(CommonInfoHelper::depositAddressKey, session.depositAddress);
    store.values.insert(CommonInfoHelper::withdrawAddressKey, session.withdrawAddress);

    // The answer is looked up when the request arrives, so a bridgeResult call made later in a
    // test affects the next request. The method is logged before the lookup, which means
    // bridgeCalls also counts methods that have no answer.
    peers.on(QStringLiteral("/bridge"), [this](const QByteArray& body) {
        const QString method = QJsonDocument::fromJson(body).object().value("method").toString();
        m_bridgeLog << method;
        const auto it = m_bridge.constFind(method);
        // A method without a stored result gets -32601, the JSON-RPC code for a method that was
        // not found, so a test that forgot to provide one sees an error reply and not a hang.
        if (it == m_bridge.cend())
            return QByteArray(R"({"jsonrpc":"2.0","id":1,"error":{"code":-32601,"message":"no )") +
                   method.toUtf8() + "\"}}";
        return QByteArray(R"({"jsonrpc":"2.0","id":1,"result":)") + *it + "}";
    });
    bridgeResult(QStringLiteral("bridge_queryOperatorStakeStatus"),
                 R"([{"stake_tx_id":"tx","stake_status":"CommitteeSigned"}])");
    bridgeResult(QStringLiteral("bridge_queryBridgeOperatorInfo"),
                 R"({"min_pegin_amount":200000,"max_pegin_amount":50000000,)"
                 R"("min_pegout_amount":100000,"max_pegout_amount":100000000})");
    bridgeResult(QStringLiteral("bridge_queryOperatorInfo"),
                 R"({"minSupportAmount":250000,"maxSupportAmount":5000000,"status":"Active"})");
    daemonData(QStringLiteral("pause"), "{}");
    daemonData(QStringLiteral("earnings"),
               R"({"today_earnings":12345,"monthly_earnings":2345000,"total_earnings":4567890})");
    daemonData(QStringLiteral("address_balance_details"),
               R"({"pegin":{"operating_amount":30000000,"available_amount":60000000},)"
               R"("pegout":{"operating_amount":0,"available_amount":0},)"
               R"("splitt":{"operating_amount":10000000,"available_amount":0}})");
    daemonData(QStringLiteral("address_utxo_stats"),
               R"({"deposit":{"total_utxo_count":12,"operating_utxos":3},"withdraw":{)"
               R"("small_utxo":{"total_utxo_count":1000,"operating_utxos":4},)"
               R"("medium_utxo":{"total_utxo_count":8,"operating_utxos":6},)"
               R"("large_utxo":{"total_utxo_count":0,"operating_utxos":0}}})");
    daemonData(QStringLiteral("processing_stats"),
               R"({"pending":{"pegin_count":3,"pegout_count":1},)"
               R"("total_processed":{"total_count":128},"weekly_new":{"total_count":23},)"
               R"("daily_stats":[{"date":"2024-01-07","total_count":4},)"
               R"({"date":"2024-01-06","total_count":9},{"date":"2024-01-05","total_count":0},)"
               R"({"date":"2024-01-04","total_count":2},{"date":"2024-01-03","total_count":9},)"
               R"({"date":"2024-01-02","total_count":5},{"date":"2024-01-01","total_count":1}]})");
    daemonData(QStringLiteral("pending_pegin_tasks"), R"({"tasks":[]})");
    daemonData(QStringLiteral("pending_pegout_tasks"), R"({"tasks":[]})");
    // In BTC the three addresses hold 1.5, 0 and 0.0005.
    explorerBalance(mainAddress, 150000000);
    explorerBalance(QStringLiteral("tb1pdeposit"), 0);
    explorerBalance(QStringLiteral("tb1pwithdraw"), 50000);
    peers.on(QStringLiteral("/api/v1/prices"),
             [](const QByteArray&) { return QByteArray(R"({"USD":64000,"EUR":59000})"); });
}

void DashboardFixture::TearDown() {
    // The hosted widget goes first and the pollers stop next, so neither starts new requests
    // during the drain. Replies in flight then arrive while the stub and the fakes still exist.
    // The message handler is put back only after the base teardown, so lines logged during that
    // are still captured.
    hosted.reset();
    SharedPollers::stopAll();
    drain();
    UiFixture::TearDown();
    qInstallMessageHandler(g_previousHandler);
    QLoggingCategory::setFilterRules(QString());
    m_env.restore();
    HttpUtil::resetForTests();
}

void DashboardFixture::bridgeResult(const QString& method, const QByteArray& result) {
    m_bridge.insert(method, result);
}

void DashboardFixture::daemonData(const QString& endpoint, const QByteArray& data) {
    // The data is spliced in as raw JSON text and must be valid by itself: "{}" gives
    // {"status":true,"data":{}}.
    daemonBody(endpoint, R"({"status":true,"data":)" + data + "}");
}

void DashboardFixture::daemonBody(const QString& endpoint, const QByteArray& body) {
    // The body is captured by value because the handler is called long after this function has
    // returned.
    peers.on(QStringLiteral("/operator/") + endpoint, [body](const QByteArray&) { return body; });
}

void DashboardFixture::explorerBalance(const QString& address, qint64 satoshis) {
    // The balance is sent as a quoted string: 50000 becomes {"balance":"50000"}.
    const QByteArray body = R"({"balance":")" + QByteArray::number(satoshis) + "\"}";
    peers.on(QStringLiteral("/api/v2/address/") + address,
             [body](const QByteArray&) { return body; });
}

int DashboardFixture::bridgeCalls(const QString& method) const {
    return int(m_bridgeLog.count(method));
}

int DashboardFixture::daemonCalls(const QString& endpoint) const {
    return peers.count(QStringLiteral("/operator/") + endpoint);
}

QStringList DashboardFixture::logged(const QString& text) const {
    // The filter is a case-sensitive substring match.
    return messages().filter(text);
}

void DashboardFixture::openHome(bool showTutorial) {
    openApp();
    navigatorKey.currentState()->replaceAllNamed(Routes::home, showTutorial);
    settle();
}

void DashboardFixture::host(QWidget* widget) {
    // The fixture takes ownership, and a widget hosted earlier in the same test is deleted here.
    hosted.reset(widget);
    // Without this attribute a plain QWidget subclass does not paint the background its style
    // sheet gives it.
    widget->setAttribute(Qt::WA_StyledBackground);
    widget->show();
    settle();
}

bool DashboardFixture::waitUntil(const std::function<bool()>& done) {
    // The leading :: selects the free function from wait_until.h; without it this method would
    // call itself forever.
    return ::waitUntil(done);
}

void DashboardFixture::drain() {
    QElapsedTimer clock;
    clock.start();
    // Runs for the full 100 ms whether or not anything arrives, measured on the real clock because
    // sockets do not follow the fake one.
    while (clock.elapsed() < 100)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}
