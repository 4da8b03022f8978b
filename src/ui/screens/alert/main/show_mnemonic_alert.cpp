#include "ui/screens/alert/main/show_mnemonic_alert.h"

#include "ui/screens/alert/main/mnemonic_widget.h"
#include "ui/widgets/open_dialog.h"

QWidget* ShowMnemonicAlert::showMnemonic(bool isCreate,
                                         std::function<void(const QString&)> onCopied) {
    // No close image: in create mode the copy button is the only way out.
    return openDialog(new MnemonicWidget(isCreate, std::move(onCopied)),
                      QStringLiteral("mnemonicAlert"), DialogFrame::dimmed(), Theme::noBarrier);
}
