// Makes a returning operator for bin/launch_probe: the key set of a fixed public phrase,
// registered at the bridge with the invitation code given as the argument, and stored in the
// keyring (addresses, code, the phrase encrypted by the plug-in) as an import stores it. Prints
// "<role> <address>" for main, deposit and withdraw, for scripts/bench to fund and stake them.
#include "common/common_info_helper.h"
#include "network/apis/bridge_api_service.h"
#include "platform/channel/plugin_registry.h"
#include "platform/secure_store.h"
#include "server/wallet_server.h"

#include <QCoreApplication>
#include <qcoro/qcorotask.h>

#include <cstdio>
#include <exception>

namespace {

// The BIP-39 test vector phrase: a public identity, never one that holds anything.
const QString phrase =
    QStringLiteral("legal winner thank year wave sausage worth useful legal winner thank yellow");

QCoro::Task<int> seed(QString invitation) {
    CommonInfoHelper& session = CommonInfoHelper::instance();
    WalletServer::instance().addressWithMnemonic(phrase);
    const QVariantMap reply = co_await BridgeApiService().register_(invitation);
    const QVariantMap result = reply.value(QStringLiteral("result")).toMap();
    session.operatorUuid = result.value(QStringLiteral("data"))
                               .toMap()
                               .value(QStringLiteral("operator_id"))
                               .toString();
    if (session.operatorUuid.isEmpty()) {
        std::fprintf(stderr, "returning_operator_seed: registration refused\n");
        co_return 1;
    }
    session.invitationCode = invitation;
    try {
        SecureStore& store = SecureStore::instance();
        co_await store.write(CommonInfoHelper::mainAddressKey, session.mainAddress);
        co_await store.write(CommonInfoHelper::depositAddressKey, session.depositAddress);
        co_await store.write(CommonInfoHelper::withdrawAddressKey, session.withdrawAddress);
        co_await store.write(CommonInfoHelper::invitationCodeKey, session.invitationCode);
        co_await session.saveMnemonic();
        if (!(co_await store.read(CommonInfoHelper::mnemonicKey))) {
            std::fprintf(stderr, "returning_operator_seed: the phrase was not stored\n");
            co_return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "returning_operator_seed: %s\n", e.what());
        co_return 1;
    }
    std::printf("main %s\ndeposit %s\nwithdraw %s\n", qPrintable(session.mainAddress),
                qPrintable(session.depositAddress), qPrintable(session.withdrawAddress));
    co_return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: returning_operator_seed <invitation code>\n");
        return 2;
    }
    if (!PluginRegistry::instance().loadPlugin(QCoreApplication::applicationDirPath() +
                                                   QStringLiteral("/../lib/libkorrin.so"),
                                               QStringLiteral("korrin")))
        return 1;
    return QCoro::waitFor(seed(QString::fromLocal8Bit(argv[1])));
}
