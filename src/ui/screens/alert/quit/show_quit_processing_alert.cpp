#include "ui/screens/alert/quit/show_quit_processing_alert.h"

#include "ui/screens/alert/quit/show_quit_processing_widget.h"
#include "ui/widgets/open_dialog.h"

QWidget* ShowQuitProcessingAlert::showQuitProcessingAlert() {
    // No close image: the dialog stays until the unstake is done.
    return openDialog(new ShowQuitProcessingWidget, QStringLiteral("quitProcessingAlert"),
                      DialogFrame::dimmed());
}
