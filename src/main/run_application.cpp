#include "main/run_application.h"

#include "common/logging.h"
#include "main/memory_settings.h"
#include "main/my_app.h"
#include "main/quit_signals.h"
#include "main/single_instance.h"
#include "platform/channel/plugin_registry.h"
#include "server/binary_server.h"
#include "ui/desktop/close_guard.h"
#include "ui/desktop/tray_status.h"
#include "ui/ui_utils/first_frame.h"

#include <QApplication>
#include <QSessionManager>
#include <QSystemTrayIcon>

#include <memory>

int runApplication(int& argc, char** argv, const std::function<void(MyApp&)>& beforeShow) {
    applyMemorySettings();
    QApplication app(argc, argv);
    // A second start of this user's application shows the first one's window and ends before
    // it touches anything (the daemon, its installation).
    SingleInstance instance;
    if (!instance.claim()) return 0;
    // What the welcome screen's first frame does not need (fonts, the plug-in, the stored
    // session, the tray) waits for it: the window shows sooner.
    FirstFrame::holdUntilShown();
    MyApp::setUpApplication();
    // The key-protection plug-in sits beside the executable's prefix: <prefix>/lib/libkorrin.so.
    // It is registered before the stored session is read, which is the first to need it.
    FirstFrame::after(&app, [] {
        PluginRegistry::instance().loadPlugin(QApplication::applicationDirPath() +
                                                  QStringLiteral("/../lib/libkorrin.so"),
                                              QStringLiteral("korrin"));
    });
    // The daemon started by this run ends with it: left running, it would hold its port and
    // its files, and the next start would fail to install and start it.
    QObject::connect(&app, &QCoreApplication::aboutToQuit,
                     [] { BinaryServer::instance().killOperatorNow(); });
    // A signal or the end of the session takes the tray's quit path, without asking.
    QuitSignals quitSignals;
    QObject::connect(&quitSignals, &QuitSignals::received, [] { CloseGuard::quitNow(); });
    QObject::connect(&app, &QGuiApplication::commitDataRequest,
                     [](QSessionManager&) { CloseGuard::quitNow(); });
    MyApp window;
    QObject::connect(&instance, &SingleInstance::activated, &window, [&window] {
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
        window.show();
        window.raise();
        window.activateWindow();
        qCInfo(lcUi) << "a second start brought the window to the front";
    });
    if (beforeShow) beforeShow(window);
    window.show();
    // Closing the window while the operator works hides it to the tray (see CloseGuard).
    std::unique_ptr<TrayStatus> tray;
    FirstFrame::after(&window, [&tray, &window] {
        if (QSystemTrayIcon::isSystemTrayAvailable()) tray = std::make_unique<TrayStatus>(&window);
    });
    return app.exec();
}
