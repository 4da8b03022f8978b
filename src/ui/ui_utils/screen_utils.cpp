/*
 * Converts design units to whole logical pixels, and finds a window height from the active window,
 * else a visible one, else the screen.
 */
#include "ui/ui_utils/screen_utils.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>
#include <cmath>

int ScreenUtils::px(double designUnits) {
    return int(std::lround(du(designUnits)));
}

double ScreenUtils::screenHeight() {
    if (QWidget* window = QApplication::activeWindow()) return window->height();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) return w->height();
    QScreen* screen = QApplication::primaryScreen();
    // Without any screen the height is 0.
    return screen ? screen->availableGeometry().height() : 0.0;
}
