// A bare Qt Widgets window with one label, ended right after its first frame.
#include "first_frame_exit.h"

#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    FirstFrameExit exit(QStringLiteral("bareLabel"));
    QLabel label(QStringLiteral("Ombrix"));
    label.setObjectName(QStringLiteral("bareLabel"));
    label.resize(1444, 812);
    label.show();
    return app.exec();
}
