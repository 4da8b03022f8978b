#pragma once

#include <QVariantMap>
#include <QWidget>

// Route "initWallet": a new wallet for an invitation with status "valid", otherwise the
// import of the registered operator's phrase. The argument is the invitation's result map.
class InitWalletScreen : public QWidget {
    Q_OBJECT
public:
    explicit InitWalletScreen(const QVariantMap& argument, QWidget* parent = nullptr);
};
