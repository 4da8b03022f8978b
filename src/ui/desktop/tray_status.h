#pragma once

#include "common/operator_health.h"

#include <QObject>
#include <QPointer>

class QAction;
class QMenu;
class QSystemTrayIcon;
class DaemonLogWindow;

// The operator's health in the desktop's tray: an icon and a tooltip per state, and a menu
// with "Show window", "Daemon log" and "Quit". It only draws OperatorHealth; made only where
// the desktop has a tray.
class TrayStatus : public QObject {
    Q_OBJECT
public:
    explicit TrayStatus(QWidget* window, QObject* parent = nullptr);
    ~TrayStatus() override;

    // The image asset of a state ("tray_running", ...).
    static QString iconName(OperatorHealth::State state);

    QSystemTrayIcon* icon() const { return m_icon; }
    QMenu* menu() const { return m_menu; }
    // The log window while it is open.
    DaemonLogWindow* logWindow() const;

    void showWindow();
    void showDaemonLog();

private:
    void draw();

    QPointer<QWidget> m_window;
    QMenu* m_menu;
    QSystemTrayIcon* m_icon;
    QPointer<DaemonLogWindow> m_logWindow;
};
