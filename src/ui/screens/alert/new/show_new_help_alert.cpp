/*
 * Opens a new tutorial widget through openDialog(), so each opening starts afresh.
 */
#include "ui/screens/alert/new/show_new_help_alert.h"

#include "ui/screens/alert/new/show_new_help_widget.h"
#include "ui/widgets/open_dialog.h"

QWidget* ShowNewHelpAlert::showNewHelpAlert() {
    return openDialog(new ShowNewHelpWidget, QStringLiteral("newHelpAlert"));
}
