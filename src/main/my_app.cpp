#include "main/my_app.h"

#include "common/logging.h"
#include "common/toast.h"
#include "routing/navigator.h"
#include "server/asset_paths.h"
#include "server/timers/fresh_values.h"
#include "ui/desktop/close_guard.h"
#include "ui/ui_utils/first_frame.h"
#include "ui/ui_utils/theme.h"
#include "ui/ui_utils/toast_overlay.h"
#include "ui/widgets/route_stack.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QLocale>
#include <QWindow>

namespace {

void loadFonts() {
    const QDir fonts(AssetPaths::assetFolder() + QStringLiteral("fonts"));
    for (const QString& file :
         fonts.entryList({"*.ttf", "*.otf", "*.woff", "*.woff2"}, QDir::Files))
        if (QFontDatabase::addApplicationFont(fonts.filePath(file)) < 0)
            qCWarning(lcUi) << "could not load font" << file;
    QFont::insertSubstitution(QStringLiteral("PoppinsFont"), QStringLiteral("Poppins"));
    QFont font(QStringLiteral("PoppinsFont"));
    // Text is drawn at a fixed pixel size, whatever the desktop's text scaling.
    font.setPixelSize(14);
    QApplication::setFont(font);
}

} // namespace

void MyApp::setUpApplication() {
    QApplication::setApplicationName(QStringLiteral("ombrix"));
    QApplication::setApplicationDisplayName(QString());
    // Desktops match the window to ombrix.desktop for its name and icon; the title stays empty.
    QApplication::setDesktopFileName(QStringLiteral("ombrix"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // The welcome screen draws no text: on the start path the fonts wait for its first frame.
    FirstFrame::after(qApp, loadFonts);
    Theme::apply();
}

MyApp::MyApp(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("myApp"));
    setWindowTitle(QString());
    Theme::setRole(this, "window");
    m_routes = new RouteStack(this);
    m_overlay = new ToastOverlay(this);
    Toast::setPresenter(m_overlay);
    navigatorKey.attach(m_routes);
    resize(windowSize);
    m_routes->pushNamed(Routes::welcome);
}

MyApp::~MyApp() {
    // A window built after this one keeps the handles it took.
    if (navigatorKey.currentState() == m_routes) navigatorKey.attach(nullptr);
    if (Toast::presenter() == m_overlay) Toast::setPresenter(nullptr);
}

bool MyApp::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // An update request of the exposed window has painted and flushed a frame by now.
    if (FirstFrame::holding() && event->type() == QEvent::UpdateRequest && windowHandle() &&
        windowHandle()->isExposed())
        FirstFrame::shown();
    if (event->type() == QEvent::WindowActivate) FreshValues::windowActivated();
    return handled;
}

void MyApp::closeEvent(QCloseEvent* event) {
    if (CloseGuard::allowClose(this))
        event->accept();
    else
        event->ignore();
}

void MyApp::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_routes->setGeometry(rect());
    m_overlay->raise();
}
