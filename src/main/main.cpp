#include "main/my_app.h"

#include "platform/channel/plugin_registry.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    MyApp::setUpApplication();
    // The key-protection plug-in sits beside the executable's prefix: <prefix>/lib/libkorrin.so.
    PluginRegistry::instance().loadPlugin(
        QApplication::applicationDirPath() + QStringLiteral("/../lib/libkorrin.so"),
        QStringLiteral("korrin"));
    MyApp window;
    window.show();
    return app.exec();
}
