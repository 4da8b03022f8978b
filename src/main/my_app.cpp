#include "main/my_app.h"

#include "common/home_storage_watch.h"
#include "common/navigator.h"
#include "common/toast.h"
#include "main/app_names.h"
#include "main/window_name.h"
#include "platform/logging.h"
#include "routing/route.h"
#include "server/asset_paths.h"
#include "server/session_hooks.h"
#include "ui/ui_utils/accessibility.h"
#include "ui/ui_utils/focus_ring.h"
#include "ui/ui_utils/theme.h"
#include "ui/ui_utils/toast_overlay.h"
#include "ui/widgets/route_stack.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFont>
#include <QFontDatabase>
#include <QLocale>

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
    setApplicationNames();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    loadFonts();
    Theme::apply();
    FocusRing::install();
    // Before the first screen: its containers take the interfaces that leave out what is hidden.
    Accessibility::install();
    // Before the stored session is read: it derives the keys and logs out through these.
    SessionHooks::install();
}

MyApp::MyApp(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("myApp"));
    Theme::setRole(this, "window");
    m_routes = new RouteStack(&AppRouters::generateRoute, this);
    m_overlay = new ToastOverlay(this);
    Toast::setPresenter(m_overlay);
    navigatorKey.attach(m_routes);
    window()->setWindowTitle(QString());
    window()->installEventFilter(this);
    if (parent)
        setGeometry(parent->rect());
    else
        resize(windowSize);
    new WindowName(window(), m_routes);
    m_routes->pushNamed(Routes::welcome);
    // A full or read-only home is said at once, and again whenever it changes.
    HomeStorageWatch::instance().start(this);
}

MyApp::~MyApp() {
    // A window built after this one keeps the handles it took.
    if (navigatorKey.currentState() == m_routes) navigatorKey.attach(nullptr);
    if (Toast::presenter() == m_overlay) Toast::setPresenter(nullptr);
}

bool MyApp::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window()) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Resize:
        if (watched != this) setGeometry(window()->rect());
        break;
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

void MyApp::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_routes->setGeometry(rect());
    m_overlay->raise();
}
