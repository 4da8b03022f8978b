#include "ui/screens/alert/quit/show_logout_alert.h"

#include "ui/screens/alert/quit/show_logout_widget.h"
#include "ui/widgets/open_dialog.h"

QWidget* ShowLogoutAlert::showLogoutAlert() {
    // Like the phrase dialog: no close image, taps beside the box do nothing.
    return openDialog(new ShowLogoutWidget, QStringLiteral("logoutAlert"), DialogFrame::dimmed(),
                      Theme::noBarrier);
}
