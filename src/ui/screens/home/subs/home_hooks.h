#pragma once

#include <QWidget>
#include <functional>

// Where the dashboard meets the settings panel and the dialogs its views and its arrival open.
class HomeHooks {
public:
    // The settings panel, made anew at every opening.
    static QWidget* settingPanel(std::function<void(bool)> onRunningChanged);

    static QWidget* showNewHelpAlert();        // the tutorial, on arrival from a new wallet
    static QWidget* showQuitProcessingAlert(); // a quit still under way at arrival
    static QWidget* showSlashedAlert();        // the slashing banner's action
    static QWidget* showDepositAddressAlert(); // the balance card's "add" icon
    static QWidget* showWithdrawAlert();       // the balance card's "reduction" icon
};
