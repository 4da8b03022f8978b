/*
 * Puts a new import card into the alertClose() frame and moves the callback into the card, which
 * runs it after a confirmed paste.
 */
#include "ui/screens/alert/main/show_impoert_mnemonic_alert.h"

#include "ui/screens/alert/main/impoert_mnemonic_widget.h"
#include "ui/widgets/open_dialog.h"

QWidget*
ShowImpoertMnemonicAlert::showImpoertMnemonicAlert(std::function<void(const QString&)> onConfirm) {
    return openDialog(new ImpoertMnemonicWidget(std::move(onConfirm)),
                      QStringLiteral("importMnemonicAlert"), DialogFrame::alertClose(),
                      Theme::noBarrier);
}
