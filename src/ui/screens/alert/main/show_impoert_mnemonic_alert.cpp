#include "ui/screens/alert/main/show_impoert_mnemonic_alert.h"

#include "ui/screens/alert/main/impoert_mnemonic_widget.h"
#include "ui/widgets/alert_close_bg.h"
#include "ui/widgets/route_stack.h"

void ShowImpoertMnemonicAlert::showImpoertMnemonicAlert(
    std::function<void(const QString&)> onConfirm) {
    RouteStack* stack = RouteStack::current();
    if (!stack) return;
    auto* page = new AlertCloseBg(new ImpoertMnemonicWidget(std::move(onConfirm)));
    page->setObjectName(QStringLiteral("importMnemonicAlert"));
    stack->pushDialog(page, QStringLiteral("importMnemonicAlert"));
}
