/*
 * Wraps the caller's callback in a quit confirmation card and opens it as a dialog.
 */
#include "ui/screens/alert/quit/show_quit_alert.h"

#include "ui/screens/alert/quit/show_quit_widget.h"
#include "ui/widgets/open_dialog.h"

QWidget* ShowQuitAlert::showQuitAlert(std::function<void()> onConfirm) {
    return openDialog(new ShowQuitWidget(std::move(onConfirm)), QStringLiteral("quitAlert"));
}
