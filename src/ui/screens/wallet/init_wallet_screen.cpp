#include "ui/screens/wallet/init_wallet_screen.h"

#include "common/detached.h"
#include "server/wallet_server.h"
#include "ui/screens/wallet/sub/create_wallet_widget.h"
#include "ui/screens/wallet/sub/import_wallet_widget.h"
#include "ui/widgets/root_bg.h"

#include <QVBoxLayout>

InitWalletScreen::InitWalletScreen(QVariantMap argument, QWidget* parent)
    : QWidget(parent), argument(std::move(argument)) {
    setObjectName(QStringLiteral("initWalletScreen"));
    QWidget* view = nullptr;
    if (this->argument.value(QStringLiteral("status")).toString() == QLatin1String("valid")) {
        // Completes synchronously: the phrase and keys are in the session before the view.
        startDetached(WalletServer::instance().generateWallet());
        view = new CreateWalletWidget;
    } else {
        view = new ImportWalletWidget(this->argument);
    }
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(new RootBg(view));
}
