#pragma once

#include "ui/widgets/activation_guard.h"

#include <QString>
#include <QWidget>

class QLabel;

// The registered operator's way in: the pasted phrase must give the invitation's registered
// main address ("" when the invitation carries none).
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

    explicit ImportWalletWidget(const QString& registeredAddress, QWidget* parent = nullptr);

    // The import dialog, once at a time.
    void openImport();
    // Derives the phrase's keys; on a matching address saves the session and opens the daemon.
    void importCheck(const QString& phrase);

private:
    const QString m_registeredAddress;
    ActivationGuard m_importGuard{QStringLiteral("Import Mnemonic")};
};
