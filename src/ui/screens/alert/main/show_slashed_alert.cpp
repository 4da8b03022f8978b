/*
 * Opens a new slashed-deposit card through openDialog(); it takes no data from the caller.
 */
#include "ui/screens/alert/main/show_slashed_alert.h"

#include "ui/screens/alert/main/show_slashed_alert_widget.h"
#include "ui/widgets/open_dialog.h"

QWidget* ShowSlashedAlert::showSlashedAlert() {
    return openDialog(new ShowSlashedAlertWidget, QStringLiteral("slashedAlert"));
}
