#include "ui/screens/alert/quit/show_unstaked_success_alert.h"

#include "ui/screens/alert/quit/show_unstaked_success_widget.h"
#include "ui/widgets/open_dialog.h"

void ShowUnstakedSuccessAlert::showUnstakedSuccessAlert() {
    openDialog(new ShowUnstakedSuccessWidget, QStringLiteral("unstakedSuccessAlert"));
}
