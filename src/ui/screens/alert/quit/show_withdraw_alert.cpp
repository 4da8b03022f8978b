#include "ui/screens/alert/quit/show_withdraw_alert.h"

#include "ui/screens/alert/quit/show_withdraw_widget.h"
#include "ui/widgets/open_dialog.h"

void ShowWithdrawAlert::showWithdrawAlert() {
    openDialog(new ShowWithdrawWidget, QStringLiteral("withdrawAlert"));
}
