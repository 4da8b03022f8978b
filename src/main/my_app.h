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

    enum class FontLoading { Now, AfterFirstFrame };

    // Names, locale, fonts and the style sheet: what must happen before the first screen. The
    // application's start path registers the fonts once the window's first frame is up: the
    // welcome screen draws no text, and reading the font configuration and files would delay
    // that frame.
    static void setUpApplication(FontLoading fonts = FontLoading::Now);

    RouteStack* routes() const { return m_routes; }
    ToastOverlay* overlay() const { return m_overlay; }

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    RouteStack* m_routes;
    ToastOverlay* m_overlay;
};
