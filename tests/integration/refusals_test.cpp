// Refusals that cross process boundaries: a withdrawal to a bad address stops at the daemon,
// and a bridge that answers 401 logs the session out.
#include "integration_fixture.h"

#include "await_task.h"
#include "common/common_info_helper.h"
#include "common/result_map.h"
#include "network/apis/bridge_api_service.h"
#include "network/apis/operator_api_service.h"
#include "network/http/http_util.h"

#include <QJsonArray>
#include <QJsonObject>

using namespace integration;

namespace {

// A valid testnet/signet P2WPKH address (the BIP-173 test vector).
const QString receiver = QStringLiteral("tb1qw508d6qejxtdg4y5r3zarvary0c5xw7kxpjzsx");

} // namespace

TEST_F(IntegrationTest, WithdrawalToABadAddressIsRefusedByTheDaemonAlone) {
    ASSERT_NO_FATAL_FAILURE(startDevnet());
    ASSERT_NO_FATAL_FAILURE(startDirectDaemon());
    deriveSessionKeys();
    ASSERT_NO_FATAL_FAILURE(registerOperator());
    ASSERT_FALSE(isFailure(handOverKeys()));
    const CommonInfoHelper& session = CommonInfoHelper::instance();
    devnet->rpc(QStringLiteral("admin_fund"),
                QJsonArray{QJsonObject{{QStringLiteral("address"), session.withdrawAddress},
                                       {QStringLiteral("amount"), 250000}}});
    auto ledger = [this] {
        const QJsonObject state =
            devnet->rpc(QStringLiteral("admin_state"), QJsonArray{}).toObject();
        return QJsonObject{
            {QStringLiteral("transactions"), state.value(QStringLiteral("transactions"))},
            {QStringLiteral("balances"), state.value(QStringLiteral("balances"))}};
    };
    const QJsonObject before = ledger();
    toasts.events.clear();

    const QVariantMap refused = awaitTask(OperatorApiService().collectUtxos("not-an-address"));
    ASSERT_TRUE(isFailure(refused));
    const QString message = refused.value(QStringLiteral("error")).toString();
    EXPECT_FALSE(message.isEmpty());
    // 3001 is the daemon's own address check; a bridge refusal would come back as 4002.
    EXPECT_EQ(toasts.events,
              (QStringList{QStringLiteral("loading:withdraw..."), QStringLiteral("dismiss:"),
                           "error:" + message + " - code (3001)"}));
    EXPECT_EQ(ledger(), before);

    // The same call with a good address goes through to the bridge and moves the funds.
    const QVariantMap withdrawn = awaitTask(OperatorApiService().collectUtxos(receiver));
    ASSERT_FALSE(isFailure(withdrawn)) << describe(withdrawn);
    EXPECT_EQ(withdrawn.value(QStringLiteral("amount")).toLongLong(), 250000);
    EXPECT_NE(ledger(), before);
}

TEST_F(IntegrationTest, WrongBridgeTokenGives401AndLogsOutOnce) {
    ASSERT_NO_FATAL_FAILURE(startDevnet());
    setEnv("OMBRIX_BRIDGE_TOKEN", QStringLiteral("not-the-bridge-token"));
    HttpUtil::resetForTests();
    // The logout's kill is recorded, not run: nothing here started a daemon.
    ProcessRunner::setInstance(&processes);

    deriveSessionKeys();
    CommonInfoHelper& session = CommonInfoHelper::instance();
    session.operatorUuid = QStringLiteral("1");
    const QStringList stored{
        CommonInfoHelper::operatorUuidKey,   CommonInfoHelper::mainAddressKey,
        CommonInfoHelper::depositAddressKey, CommonInfoHelper::withdrawAddressKey,
        CommonInfoHelper::mnemonicKey,       CommonInfoHelper::invitationCodeKey};
    for (const QString& key : stored)
        store.values.insert(key, QStringLiteral("stored"));

    EXPECT_EQ(toString(awaitTask(BridgeApiService().queryStake())),
              toString(STAKE_STATUS::STAKE_NON));
    ASSERT_TRUE(waitUntil([this] { return !processes.calls().empty(); }, 5000));
    settle(100);

    QStringList removed;
    for (const QString& entry : store.log)
        if (entry.startsWith(QStringLiteral("remove:"))) removed << entry.mid(7);
    EXPECT_EQ(removed, stored);
    EXPECT_TRUE(store.values.isEmpty());
    EXPECT_TRUE(session.isLoggedOut);
    EXPECT_TRUE(session.mainAddress.isEmpty());
    EXPECT_EQ(processes.callTexts(), QStringList{daemonKillCommand()});
    // The devnet's 401 carries a reason phrase, so the transport's toast comes first.
    ASSERT_FALSE(toasts.errors().isEmpty());
    EXPECT_EQ(toasts.errors().first(), QStringLiteral("Unknown exception 2. Please try again"));
}
