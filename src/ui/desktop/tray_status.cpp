/*
 * Shows the operator's health as a tray icon and tooltip, redrawn from OperatorHealth whenever it
 * signals a change. A click on the icon or the menu leads to showWindow(), while showDaemonLog()
 * creates the log window on demand. Both windows are held through QPointer, so either may be
 * destroyed elsewhere without leaving a dangling pointer here.
 */
#include "ui/desktop/tray_status.h"

#include "server/binary_server.h"
#include "ui/desktop/daemon_log_window.h"
#include "ui/ui_utils/image_util.h"

#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>

TrayStatus::TrayStatus(QWidget* window, QObject* parent)
    : QObject(parent), m_window(window), m_menu(new QMenu), m_icon(new QSystemTrayIcon(this)) {
    m_menu->setObjectName(QStringLiteral("trayMenu"));
    QAction* show = m_menu->addAction(QStringLiteral("Show window"), this, &TrayStatus::showWindow);
    show->setObjectName(QStringLiteral("trayShowWindow"));
    QAction* log =
        m_menu->addAction(QStringLiteral("Daemon log"), this, &TrayStatus::showDaemonLog);
    log->setObjectName(QStringLiteral("trayDaemonLog"));
    m_menu->addSeparator();
    // The daemon goes on running: quitting ends the window alone.
    QAction* quit =
        m_menu->addAction(QStringLiteral("Quit"), this, [] { QCoreApplication::quit(); });
    quit->setObjectName(QStringLiteral("trayQuit"));

    m_icon->setContextMenu(m_menu);
    connect(m_icon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason why) {
                if (why == QSystemTrayIcon::Trigger) showWindow();
            });
    connect(&OperatorHealth::instance(), &OperatorHealth::changed, this, &TrayStatus::draw);
    // The signal tells of changes only, so the present state is drawn once before the icon shows.
    draw();
    m_icon->show();
}

// The menu has no parent and setContextMenu() takes no ownership, so it is deleted here. The log
// window is null unless open, and deleting null does nothing.
TrayStatus::~TrayStatus() {
    delete m_logWindow;
    delete m_menu;
}

QString TrayStatus::iconName(OperatorHealth::State state) {
    switch (state) {
    case OperatorHealth::State::DaemonEnded: return QStringLiteral("tray_daemon_ended");
    case OperatorHealth::State::Slashed: return QStringLiteral("tray_slashed");
    case OperatorHealth::State::PeerUnreachable: return QStringLiteral("tray_unreachable");
    case OperatorHealth::State::Running: return QStringLiteral("tray_running");
    case OperatorHealth::State::Paused: return QStringLiteral("tray_paused");
    case OperatorHealth::State::NotRunning: break;
    }
    return QStringLiteral("tray_not_running");
}

void TrayStatus::draw() {
    const OperatorHealth& health = OperatorHealth::instance();
    m_icon->setIcon(QIcon(ImageUtil::pixmap(iconName(health.state()))));
    m_icon->setToolTip(QStringLiteral("Ombrix\n") + health.describe());
}

DaemonLogWindow* TrayStatus::logWindow() const {
    return m_logWindow;
}

void TrayStatus::showWindow() {
    if (!m_window) return;
    m_window->showNormal();
    m_window->raise();
    m_window->activateWindow();
}

void TrayStatus::showDaemonLog() {
    // WA_DeleteOnClose destroys a closed log window and so clears the pointer: the next call
    // builds a new one, while an open window is only raised.
    if (!m_logWindow) {
        m_logWindow = new DaemonLogWindow(BinaryServer::daemonLogPath());
        m_logWindow->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_logWindow->show();
    m_logWindow->raise();
    m_logWindow->activateWindow();
}
