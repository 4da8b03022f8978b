#pragma once

#include "ui/widgets/activation_guard.h"

#include <QWidget>
#include <functional>

class QLabel;

// The settings panel laid over the status card: export of the addresses and the phrase, the
// tutorial, the community links, log-out and quitting the operator role. It is made anew at
// every opening, so the export card starts closed and the stake is asked again.
class SettingWidget : public QWidget {
public:
    static constexpr double panelWidth = 485; // design units

    // onRunningChanged(false) after the daemon accepted an unstake.
    explicit SettingWidget(std::function<void(bool)> onRunningChanged, QWidget* parent = nullptr);

    bool walletsExpanded() const { return m_walletsExpanded; }
    bool showQuit() const { return m_showQuit; }

    void setWalletsExpanded(bool expanded);
    void setShowQuit(bool show);
    // The quit dialog; on confirmation the unstake and the quit progress.
    void quit();

private:
    QWidget* exportCard();
    QWidget* communityRow();
    void redraw();

    std::function<void(bool)> m_onRunningChanged;
    bool m_walletsExpanded = false;
    bool m_showQuit = false;
    QLabel* m_arrow = nullptr;
    QWidget* m_walletRows = nullptr;
    QLabel* m_quit = nullptr;
    ActivationGuard m_tutorial{QStringLiteral("Tutorial")};
    ActivationGuard m_logOut{QStringLiteral("Log Out")};
    ActivationGuard m_phrase{QStringLiteral("Show secret phrases")};
    ActivationGuard m_quitGuard{QStringLiteral("Quit Operator")};
};
