/*
 * Builds a new card on each call and hands it to openDialog() under route.
 */
#include "ui/screens/alert/main/show_deposit_address_alert.h"

#include "ui/screens/alert/main/show_deposit_address_widget.h"
#include "ui/widgets/open_dialog.h"

QWidget* ShowDepositAddressAlert::showDepositAddressAlert() {
    return openDialog(new ShowDepositAddressWidget, route);
}
