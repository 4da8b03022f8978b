#include "main/start_application.h"

#include "main/my_app.h"
#include "main/quit_signals.h"
#include "platform/channel/plugin_registry.h"
#include "platform/logging.h"
#include "ui/desktop/tray_status.h"

#include <QApplication>
#include <QSessionManager>
#include <QSystemTrayIcon>

MyApp& startApplication(QWidget& window) {
    // Peer bytes reach the log from here on: every entry stays one line, escaped.
    installLogLineHandler();
    MyApp::setUpApplication();
    // The key-protection plug-in sits beside the executable's prefix: <prefix>/lib/libkorrin.so.
    // It is registered before the stored session is read, which is the first to need it.
    PluginRegistry::instance().loadPlugin(QApplication::applicationDirPath() +
                                              QStringLiteral("/../lib/libkorrin.so"),
                                          QStringLiteral("korrin"));
    // Every quit leaves the daemon and its run script running: the operator goes on serving the
    // bridge. Logging out ends it; the next start ends a daemon left running before it
    // installs. A signal or the end of the session quits as the tray's "Quit" does.
    auto* quitSignals = new QuitSignals(qApp);
    QObject::connect(quitSignals, &QuitSignals::received, qApp, [] { QCoreApplication::quit(); });
    QObject::connect(qApp, &QGuiApplication::commitDataRequest,
                     [](QSessionManager&) { QCoreApplication::quit(); });
    auto* app = new MyApp(&window);
    app->show();
    if (QSystemTrayIcon::isSystemTrayAvailable()) new TrayStatus(&window, &window);
    return *app;
}
