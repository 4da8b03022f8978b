// The application's real start path, ended right after the window's first frame; with --ready,
// after the first frame of the welcome screen that the application library builds.
#include "first_frame_exit.h"
#include "main/launcher.h"

#include <QWidget>

#include <cstring>

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const bool ready = argc > 1 && std::strcmp(argv[1], "--ready") == 0;
    LaunchHooks hooks;
    hooks.beforeShow = [ready](QWidget& window) {
        new FirstFrameExit(ready ? QStringLiteral("welcomeScreen") : QStringLiteral("startWindow"),
                           &window);
    };
    return launch(argc, argv, hooks);
}
