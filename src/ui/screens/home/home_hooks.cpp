/*
 * Gives the dashboard one place to call for its panel and dialogs. The deposit address hook opens
 * its dialog; the others only log their name.
 */
#include "ui/screens/home/home_hooks.h"

#include "common/logging.h"
#include "ui/screens/alert/main/show_deposit_address_alert.h"

namespace {

void notBuilt(const char* what) {
    qCInfo(lcUi) << "home:" << what << "is not built yet";
}

} // namespace

QWidget* HomeHooks::settingPanel(std::function<void(bool)>) {
    notBuilt("the settings panel");
    // HomeScreen tests for null and then adds no panel layer.
    return nullptr;
}

void HomeHooks::showNewHelpAlert() {
    notBuilt("the tutorial dialog");
}

void HomeHooks::showQuitProcessingAlert() {
    notBuilt("the quit-progress dialog");
}

void HomeHooks::showSlashedAlert() {
    notBuilt("the slashed dialog");
}

void HomeHooks::showDepositAddressAlert() {
    ShowDepositAddressAlert::showDepositAddressAlert();
}

void HomeHooks::showWithdrawAlert() {
    notBuilt("the withdraw dialog");
}
