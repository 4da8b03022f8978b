#pragma once

#include "main/start_window.h"

#include <QWidget>

class RouteStack;
class ToastOverlay;

// The application's screens: the route stack inside the loading and toast overlay. It fills the
// launcher's window (its parent), or, without one, is the window itself. Either way it decides
// whether the window may close and hears when it is activated.
class MyApp : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize windowSize = StartWindow::windowSize;

    explicit MyApp(QWidget* parent = nullptr);
    ~MyApp() override;

    // Names, locale, fonts and the style sheet: what must happen before the first screen.
    static void setUpApplication();

    RouteStack* routes() const { return m_routes; }
    ToastOverlay* overlay() const { return m_overlay; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    RouteStack* m_routes;
    ToastOverlay* m_overlay;
};
