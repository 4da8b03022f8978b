/*
 * Lets a registered operator bring back a wallet by its secret phrase. The button calls
 * openImport(), which shows the phrase dialog under an activation guard; the dialog's callback
 * passes the phrase to importCheck(). There the main address in the session is compared with the
 * registered one, and only a match is saved and followed by the opening of the daemon. Without a
 * registered address both steps refuse with the same message.
 */
#include "ui/screens/wallet/sub/import_wallet_widget.h"

#include "common/common_info_helper.h"
#include "common/detached.h"
#include "common/open_home.h"
#include "common/toast.h"
#include "platform/logging.h"
#include "server/wallet_server.h"
#include "ui/screens/alert/main/show_impoert_mnemonic_alert.h"
#include "ui/ui_utils/pill_button.h"
#include "ui/ui_utils/screen_utils.h"
#include "ui/ui_utils/text_label.h"
#include "ui/ui_utils/theme.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>

ImportWalletWidget::ImportWalletWidget(const QString& registeredAddress, QWidget* parent)
    : QWidget(parent), m_registeredAddress(registeredAddress) {
    setObjectName(QStringLiteral("importWalletWidget"));
    setFixedWidth(ScreenUtils::px(820));
    auto* column = new QVBoxLayout(this);
    column->setSpacing(ScreenUtils::px(24));
    column->addWidget(
        textLabel(QStringLiteral("Welcome"), QStringLiteral("importWelcome"), 56, 600));
    column->addWidget(textLabel(QStringLiteral("Import your secret phrases."),
                                QStringLiteral("importSubtitle"), 28, 400));

    auto* button = new PillButton(QStringLiteral("Import Mnemonic"), PillButton::Tone::Primary,
                                  PillButton::Shape::Page);
    button->setObjectName(QStringLiteral("importMnemonicButton"));
    column->addSpacing(ScreenUtils::px(10));
    column->addWidget(button);

    // The problem is shown at once, though the button stays enabled; a click on it repeats the
    // message as a toast.
    if (m_registeredAddress.isEmpty()) {
        QLabel* problem = textLabel(noAddressText, QStringLiteral("importProblem"), 20, 400);
        problem->setWordWrap(true);
        Theme::setRole(problem, "error");
        column->addWidget(problem);
    }
    connect(button, &QPushButton::clicked, this, [this] { openImport(); });
}

void ImportWalletWidget::openImport() {
    // Nothing to check a phrase against: say so before the user pastes a secret.
    if (m_registeredAddress.isEmpty()) {
        Toast::showErrorToast(noAddressText);
        return;
    }
    QPointer<ImportWalletWidget> self(this);
    // The opener hands the dialog back to the guard. The phrase callback checks self, as the
    // dialog may outlive this widget.
    m_importGuard.open([self] {
        return ShowImpoertMnemonicAlert::showImpoertMnemonicAlert([self](const QString& phrase) {
            if (self) self->importCheck(phrase);
        });
    });
}

void ImportWalletWidget::importCheck(const QString& phrase) {
    // Repeated here because an empty registered address would equal an empty session address in
    // the comparison below and pass as a match.
    if (m_registeredAddress.isEmpty()) {
        Toast::showErrorToast(noAddressText);
        return;
    }
    CommonInfoHelper& session = CommonInfoHelper::instance();
    try {
        // The result is read from session.mainAddress below, so this call has to come before the
        // comparison.
        WalletServer::instance().addressWithMnemonic(phrase);
    } catch (const std::exception&) {
        // The failure's text is not logged: it might quote the phrase.
        qCWarning(lcUi) << "the pasted phrase gave no usable keys";
        Toast::showErrorToast(mismatchText);
        return;
    }
    // A valid phrase of another wallet ends here, with the same message as an unusable one.
    // Nothing is saved and the daemon isn't opened.
    if (session.mainAddress != m_registeredAddress) {
        Toast::showErrorToast(mismatchText);
        return;
    }
    // Reached only after the addresses match. The save is started but not awaited, so openHome()
    // may begin before it has finished.
    startDetached(session.saveOperatorInfo());
    OpenHome::openHome([](bool) {});
}
