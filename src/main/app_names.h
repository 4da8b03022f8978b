#pragma once

#include <QGuiApplication>

// The names desktops and settings know the application by. Set before the window exists: a
// Wayland compositor takes the desktop file name when the window is first shown. Desktops
// match the window to ombrix.desktop for its name and icon; the title stays empty.
inline void setApplicationNames() {
    QGuiApplication::setApplicationName(QStringLiteral("ombrix"));
    QGuiApplication::setApplicationDisplayName(QString());
    QGuiApplication::setDesktopFileName(QStringLiteral("ombrix"));
}
