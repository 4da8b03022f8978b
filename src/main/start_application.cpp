#include "main/start_application.h"

#include "main/my_app.h"
#include "main/quit_signals.h"
#include "platform/channel/plugin_registry.h"
#include "server/binary_server.h"
#include "ui/desktop/close_guard.h"
#include "ui/desktop/tray_status.h"

#include <QApplication>
#include <QSessionManager>
#include <QSystemTrayIcon>

MyApp& startApplication(QWidget& window) {
    MyApp::setUpApplication();
    // The key-protection plug-in sits beside the executable's prefix: <prefix>/lib/libkorrin.so.
    // It is registered before the stored session is read, which is the first to need it.
    PluginRegistry::instance().loadPlugin(QApplication::applicationDirPath() +
                                              QStringLiteral("/../lib/libkorrin.so"),
                                          QStringLiteral("korrin"));
    // The daemon started by this run ends with it: left running, it would hold its port and
    // its files, and the next start would fail to install and start it.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit,
                     [] { BinaryServer::instance().killOperatorNow(); });
    // A signal or the end of the session takes the tray's quit path, without asking.
    auto* quitSignals = new QuitSignals(qApp);
    QObject::connect(quitSignals, &QuitSignals::received, [] { CloseGuard::quitNow(); });
    QObject::connect(qApp, &QGuiApplication::commitDataRequest,
                     [](QSessionManager&) { CloseGuard::quitNow(); });
    auto* app = new MyApp(&window);
    app->show();
    // Closing the window while the operator works hides it to the tray (see CloseGuard).
    if (QSystemTrayIcon::isSystemTrayAvailable()) new TrayStatus(&window, &window);
    return *app;
}
