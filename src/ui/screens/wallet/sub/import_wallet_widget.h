#pragma once

#include <QVariantMap>
#include <QWidget>

class QLabel;

// The registered operator's way in: the pasted phrase must give the invitation's registered
// main address ("addresses" "auth_address").
class ImportWalletWidget : public QWidget {
    Q_OBJECT
public:
    static inline const QString mismatchText =
        QStringLiteral("The address is different from the registration address of the "
                       "invitation code");
    static inline const QString noAddressText =
        QStringLiteral("This invitation code has no registered address to check your phrase "
                       "against. Restart the application and sign in with the invitation "
                       "code you registered with.");

    explicit ImportWalletWidget(QVariantMap argument, QWidget* parent = nullptr);

    void openImport();
    // Derives the phrase's keys; on a matching address saves the session and opens the daemon.
    void importCheck(const QString& phrase);

    const QVariantMap argument;
    // "" when the invitation carries none.
    const QString registeredAddress;
};
