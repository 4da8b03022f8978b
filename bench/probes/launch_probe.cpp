// A returning operator's start through the real start path (`launch`, the application library,
// the plug-in, the keyring), ended right after the first frame of the home screen that shows
// the total balance given as the argument ("1.500000 BTC"): the stored session read, the welcome
// screen's wait, the daemon's installation, OpenHome's waits and key hand-over, and the balance
// view's first reply. scripts/bench runs it against the devnet, with the session that
// bin/returning_operator_seed stored. On standard error: when each screen first showed.
#include "first_frame_exit.h"
#include "main/launcher.h"
#include "paint_trace.h"

#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

namespace {

// Far beyond the fixed waits of the walk: a start that never reaches the balance fails.
constexpr int giveUpMs = 60000;

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: launch_probe <total balance text>\n");
        return 2;
    }
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const QString balance = QString::fromLocal8Bit(argv[1]);
    LaunchHooks hooks;
    hooks.beforeShow = [balance](QWidget& window) {
        new PaintTrace({QStringLiteral("startWindow"), QStringLiteral("welcomeScreen"),
                        QStringLiteral("initOperatorScreen"), QStringLiteral("homeScreen")},
                       &window);
        new FirstFrameExit(QStringLiteral("totalBalance"), &window, balance);
        QTimer::singleShot(giveUpMs, &window, [] {
            std::fprintf(stderr, "launch_probe: no balance on the home screen after %d ms\n",
                         giveUpMs);
            std::fflush(nullptr);
            std::_Exit(1);
        });
    };
    return launch(argc, argv, hooks);
}
