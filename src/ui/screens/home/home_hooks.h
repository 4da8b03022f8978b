#pragma once

#include <QWidget>
#include <functional>

// Where the dashboard meets the settings panel and the dialogs its views and its arrival open.
class HomeHooks {
public:
    // The settings panel, made anew at every opening.
    static QWidget* settingPanel(std::function<void(bool)> onRunningChanged);

    static void showNewHelpAlert();        // the tutorial, on arrival from a new wallet
    static void showQuitProcessingAlert(); // a quit still under way at arrival
    static void showSlashedAlert();        // the slashing banner's action
    static void showDepositAddressAlert(); // the balance card's "add" icon
    static void showWithdrawAlert();       // the balance card's "reduction" icon
};
