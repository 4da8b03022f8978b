#pragma once

#include <QDir>
#include <QWidget>

// Writes what a widget shows to <build>/screenshots/<name>.png for people to look at.
inline void saveScreenshot(QWidget* widget, const QString& name) {
    QDir().mkpath(QStringLiteral(OMBRIX_SCREENSHOT_DIR));
    widget->grab().save(QStringLiteral(OMBRIX_SCREENSHOT_DIR) + "/" + name + ".png");
}
