#pragma once

#include <QObject>
#include <QString>

class RouteStack;
class QWidget;

// Names the application's window, for assistive clients, after the application and the screen
// it shows ("Dashboard - Ombrix"), anew at every change of screen. The title bar stays empty.
class WindowName : public QObject {
public:
    WindowName(QWidget* window, RouteStack* routes);

    // The words for a route's screen; a route without its own words is named by its route name.
    static QString screenTitle(const QString& routeName);

private:
    void update();

    QWidget* m_window;
    RouteStack* m_routes;
};
