#include "ui/screens/alert/main/show_slashed_alert.h"

#include "ui/screens/alert/main/show_slashed_alert_widget.h"
#include "ui/widgets/open_dialog.h"

void ShowSlashedAlert::showSlashedAlert() {
    openDialog(new ShowSlashedAlertWidget, QStringLiteral("slashedAlert"));
}
