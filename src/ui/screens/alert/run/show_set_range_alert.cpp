#include "ui/screens/alert/run/show_set_range_alert.h"

#include "ui/screens/alert/run/set_range_widget.h"
#include "ui/widgets/open_dialog.h"

void ShowSetRangeAlert::showSetRangeAlert(std::function<void()> onConfirm) {
    openDialog(new SetRangeWidget(std::move(onConfirm)), route);
}
