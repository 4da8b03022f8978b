#include "ui/screens/alert/main/show_mnemonic_alert.h"

#include "ui/screens/alert/main/dimmed_page.h"
#include "ui/screens/alert/main/mnemonic_widget.h"
#include "ui/widgets/route_stack.h"

void ShowMnemonicAlert::showMnemonic(bool isCreate, std::function<void(const QString&)> onCopied) {
    RouteStack* stack = RouteStack::current();
    if (!stack) return;
    auto* page = new DimmedPage(new MnemonicWidget(isCreate, std::move(onCopied)));
    page->setObjectName(QStringLiteral("mnemonicAlert"));
    stack->pushDialog(page, QStringLiteral("mnemonicAlert"));
}
