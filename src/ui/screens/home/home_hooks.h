#pragma once

#include <QWidget>
#include <functional>

// Where the dashboard meets the card and the dialogs built around it. Until a part is there
// its hook only says so in the log; wiring a part means filling in its hook here.
class HomeHooks {
public:
    // The settings panel, made anew at every opening. nullptr: no panel to show.
    static QWidget* settingPanel(std::function<void(bool)> onRunningChanged);

    static void showNewHelpAlert();        // the tutorial, on arrival from a new wallet
    static void showQuitProcessingAlert(); // a quit still under way at arrival
    static void showSlashedAlert();        // the slashing banner's action
    static void showDepositAddressAlert(); // the balance card's "add" icon
    static void showWithdrawAlert();       // the balance card's "reduction" icon
};
