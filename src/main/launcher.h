#pragma once

#include <functional>

class QWidget;

// What the start-up probes change in the launch; the application uses none.
struct LaunchHooks {
    // Sees the window just before it is shown.
    std::function<void(QWidget& window)> beforeShow;
    // Fills the window in this process instead of from the application library.
    std::function<void(QWidget& window)> start;
};

// The application's start: QApplication, one instance per user, the window with the welcome
// logo, and, once its first frame is up, the application library beside the executable
// (<prefix>/lib/libombrix_application.so), which fills the window with its screens while the
// welcome screen shows. The executable links Qt Widgets alone, so that first frame waits for
// no other library. Returns the event loop's exit code.
int launch(int& argc, char** argv, const LaunchHooks& hooks = {});
