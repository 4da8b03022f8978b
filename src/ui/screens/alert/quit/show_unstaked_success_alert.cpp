/*
 * Creates the card that reports the finished unstake and opens it as a dialog.
 */
#include "ui/screens/alert/quit/show_unstaked_success_alert.h"

#include "ui/screens/alert/quit/show_unstaked_success_widget.h"
#include "ui/widgets/open_dialog.h"

QWidget* ShowUnstakedSuccessAlert::showUnstakedSuccessAlert() {
    return openDialog(new ShowUnstakedSuccessWidget, QStringLiteral("unstakedSuccessAlert"));
}
