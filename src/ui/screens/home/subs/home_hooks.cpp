/*
 * Forwards to the settings panel's constructor or to a dialog's own static show function and hands
 * back the resulting widget. It keeps no state, and its header names none of the dialog classes,
 * so callers need not include them.
 */
#include "ui/screens/home/subs/home_hooks.h"

#include "ui/screens/alert/main/show_deposit_address_alert.h"
#include "ui/screens/alert/main/show_slashed_alert.h"
#include "ui/screens/alert/new/show_new_help_alert.h"
#include "ui/screens/alert/quit/show_quit_processing_alert.h"
#include "ui/screens/alert/quit/show_withdraw_alert.h"
#include "ui/screens/home/subs/setting_widget.h"

// The panel is made without a parent, so the caller has to take it over.
QWidget* HomeHooks::settingPanel(std::function<void(bool)> onRunningChanged) {
    return new SettingWidget(std::move(onRunningChanged));
}

QWidget* HomeHooks::showNewHelpAlert() {
    return ShowNewHelpAlert::showNewHelpAlert();
}

QWidget* HomeHooks::showQuitProcessingAlert() {
    return ShowQuitProcessingAlert::showQuitProcessingAlert();
}

QWidget* HomeHooks::showSlashedAlert() {
    return ShowSlashedAlert::showSlashedAlert();
}

QWidget* HomeHooks::showDepositAddressAlert() {
    return ShowDepositAddressAlert::showDepositAddressAlert();
}

QWidget* HomeHooks::showWithdrawAlert() {
    return ShowWithdrawAlert::showWithdrawAlert();
}
