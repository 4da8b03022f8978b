#include "main/my_app.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    MyApp::setUpApplication();
    MyApp window;
    window.show();
    return app.exec();
}
