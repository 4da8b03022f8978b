/*
 * Reads the invitation from the route's argument and fills the page with one of two widgets,
 * framed by RootBg. The choice is made once, in the constructor, so another invitation needs a new
 * screen.
 */
#include "ui/screens/wallet/init_wallet_screen.h"

#include "common/detached.h"
#include "network/apis/bridge_api_service.h"
#include "server/wallet_server.h"
#include "ui/screens/wallet/sub/create_wallet_widget.h"
#include "ui/screens/wallet/sub/import_wallet_widget.h"
#include "ui/widgets/root_bg.h"

#include <QVBoxLayout>

InitWalletScreen::InitWalletScreen(const QVariantMap& argument, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("initWalletScreen"));
    const BridgeApiService::InvitationStatus invitation =
        BridgeApiService::readInvitationResult(argument);
    QWidget* view = nullptr;
    if (invitation.isValid()) {
        // Completes synchronously: the phrase and keys are in the session before the view.
        startDetached(WalletServer::instance().generateWallet());
        view = new CreateWalletWidget;
    } else {
        // The address comes from the invitation and may be empty; the import widget then shows a
        // problem and refuses to import.
        view = new ImportWalletWidget(invitation.authAddress);
    }
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(new RootBg(view));
}
