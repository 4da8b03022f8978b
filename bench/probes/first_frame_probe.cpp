// The application's real start path, ended right after the welcome screen's first frame.
#include "first_frame_exit.h"
#include "main/my_app.h"
#include "main/run_application.h"

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    return runApplication(argc, argv, [](MyApp& window) {
        new FirstFrameExit(QStringLiteral("welcomeScreen"), &window);
    });
}
