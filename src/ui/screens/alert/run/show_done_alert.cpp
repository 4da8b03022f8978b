#include "ui/screens/alert/run/show_done_alert.h"

#include "ui/screens/alert/run/show_done_widget.h"
#include "ui/widgets/open_dialog.h"

QWidget* ShowDoneAlert::showDoneAlert() {
    // No close image: "Done" is the only way out.
    return openDialog(new ShowDoneWidget, route, DialogFrame::dimmed());
}
