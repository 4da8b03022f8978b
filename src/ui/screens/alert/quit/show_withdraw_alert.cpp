/*
 * Creates the withdraw card and opens it as a dialog over the screen.
 */
#include "ui/screens/alert/quit/show_withdraw_alert.h"

#include "ui/screens/alert/quit/show_withdraw_widget.h"
#include "ui/widgets/open_dialog.h"

QWidget* ShowWithdrawAlert::showWithdrawAlert() {
    return openDialog(new ShowWithdrawWidget, QStringLiteral("withdrawAlert"));
}
