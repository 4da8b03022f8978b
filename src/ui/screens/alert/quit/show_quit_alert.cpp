#include "ui/screens/alert/quit/show_quit_alert.h"

#include "ui/screens/alert/quit/show_quit_widget.h"
#include "ui/widgets/open_dialog.h"

void ShowQuitAlert::showQuitAlert(std::function<void()> onConfirm) {
    openDialog(new ShowQuitWidget(std::move(onConfirm)), QStringLiteral("quitAlert"));
}
