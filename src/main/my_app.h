#pragma once

#include <QWidget>

class RouteStack;
class ToastOverlay;

// The application window: the route stack inside the loading and toast overlay.
class MyApp : public QWidget {
    Q_OBJECT
public:
    // The window's size at start, also the size of every screenshot.
    static constexpr QSize windowSize{1444, 812};

    explicit MyApp(QWidget* parent = nullptr);
    ~MyApp() override;

    // Names, locale, fonts and the style sheet: what must happen before the first screen.
    static void setUpApplication();

    RouteStack* routes() const { return m_routes; }
    ToastOverlay* overlay() const { return m_overlay; }

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    RouteStack* m_routes;
    ToastOverlay* m_overlay;
};
