#pragma once

#include <QWidget>

class RouteStack;
class ToastOverlay;

// The application window: the route stack inside the loading and toast overlay.
class MyApp : public QWidget {
    Q_OBJECT
public:
    explicit MyApp(QWidget* parent = nullptr);
    ~MyApp() override;

    // Fonts, locale, the plug-in registry: what must happen before the first screen.
    static void setUpApplication();

    RouteStack* routes() const { return m_routes; }
    ToastOverlay* overlay() const { return m_overlay; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    RouteStack* m_routes;
    ToastOverlay* m_overlay;
};
