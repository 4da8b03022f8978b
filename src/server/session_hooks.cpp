#include "server/session_hooks.h"

#include "common/common_info_helper.h"
#include "common/detached.h"
#include "server/binary_server.h"
#include "server/timers/shared_pollers.h"
#include "server/wallet_server.h"

void SessionHooks::install() {
    CommonInfoHelper::setLogoutSteps(
        {[] { SharedPollers::stopAll(); },
         [] { startDetached(BinaryServer::instance().runKillOperator()); },
         // A daemon start that waits for the logout to end looks again.
         [] { BinaryServer::instance().processesChanged(); }});
    CommonInfoHelper::setKeyDerivation(
        [](const QString& phrase) { WalletServer::instance().addressWithMnemonic(phrase); });
}
