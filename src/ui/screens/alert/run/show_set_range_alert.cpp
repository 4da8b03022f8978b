/*
 * Wraps the callback in a new range dialog and opens it under its route.
 */
#include "ui/screens/alert/run/show_set_range_alert.h"

#include "ui/screens/alert/run/set_range_widget.h"
#include "ui/widgets/open_dialog.h"

QWidget* ShowSetRangeAlert::showSetRangeAlert(std::function<void()> onConfirm) {
    return openDialog(new SetRangeWidget(std::move(onConfirm)), route);
}
