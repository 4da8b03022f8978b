#include "main/launcher.h"

#include "main/app_names.h"
#include "main/launcher_logging.h"
#include "main/memory_settings.h"
#include "main/single_instance.h"
#include "main/start_window.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <dlfcn.h>
#include <utility>

namespace {

// Should no frame ever come (a window never exposed), the application starts after this.
constexpr int latestStartMs = 1000;

// The application library's one entry; it fills the window it is given.
using StartFunction = void (*)(QWidget* window);
const char* const startEntry = "ombrix_application_start";

// False when the library could not be had; the window then says so.
bool startFromLibrary(StartWindow& window) {
    const QByteArray path = QFile::encodeName(QDir::cleanPath(
        QApplication::applicationDirPath() + QStringLiteral("/../lib/libombrix_application.so")));
    // Loaded for the process's whole life (never closed): its objects live until the window
    // goes. Every symbol is bound now, so a library that does not fit fails here, not later.
    void* library = ::dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    const auto start =
        library ? reinterpret_cast<StartFunction>(::dlsym(library, startEntry)) : nullptr;
    if (!start) {
        const QString reason = QString::fromLocal8Bit(::dlerror());
        qCCritical(lcLaunch).noquote() << "the application library did not load:" << reason;
        window.showProblem(QStringLiteral("The application could not start: a part of it is "
                                          "missing or damaged. Install it again.\n") +
                           reason);
        return false;
    }
    start(&window);
    return true;
}

} // namespace

int launch(int& argc, char** argv, const LaunchHooks& hooks) {
    applyMemorySettings();
    QApplication app(argc, argv);
    setApplicationNames();
    // A second start of this user's application shows the first one's window and ends before
    // it touches anything (the daemon, its installation).
    SingleInstance instance;
    if (!instance.claim()) return 0;
    StartWindow window;
    QObject::connect(&instance, &SingleInstance::activated, &window, [&window] {
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
        window.show();
        window.raise();
        window.activateWindow();
        qCInfo(lcLaunch) << "a second start brought the window to the front";
    });
    // The rest loads while the welcome logo shows: the welcome screen stays at least two
    // seconds, so nobody waits for it.
    bool started = false;
    const auto start = [&] {
        if (std::exchange(started, true)) return;
        if (hooks.start)
            hooks.start(window);
        else if (!startFromLibrary(window))
            return;
        window.contentShown();
    };
    QObject::connect(&window, &StartWindow::firstFrameShown, &window, start);
    QTimer::singleShot(latestStartMs, &window, start);
    if (hooks.beforeShow) hooks.beforeShow(window);
    window.show();
    return app.exec();
}
