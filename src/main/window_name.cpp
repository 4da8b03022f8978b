/*
 * Keeps a window's accessible name in step with the screen a RouteStack shows. The constructor
 * sets the role, subscribes to the stack's change signal and names the window once itself;
 * update() reads the current route then and at each later change.
 */
#include "main/window_name.h"

#include "common/navigator.h"
#include "ui/ui_utils/accessibility.h"
#include "ui/widgets/route_stack.h"

#include <QHash>
#include <QWidget>

namespace {

const QString applicationTitle = QStringLiteral("Ombrix");

} // namespace

// Parented to the stack, so this object and its connection end with it. The window is only
// borrowed and has to outlive the stack's last change.
WindowName::WindowName(QWidget* window, RouteStack* routes)
    : QObject(routes), m_window(window), m_routes(routes) {
    Accessibility::setRole(window, QAccessible::Window);
    connect(routes, &RouteStack::changed, this, [this] { update(); });
    update();
}

QString WindowName::screenTitle(const QString& routeName) {
    static const QHash<QString, QString> titles{
        {Routes::welcome, QStringLiteral("Welcome")},
        {Routes::initOperator, QStringLiteral("Operator set-up")},
        {Routes::login, QStringLiteral("Sign up / Sign in")},
        {Routes::initWallet, QStringLiteral("Wallet set-up")},
        {Routes::home, QStringLiteral("Dashboard")},
        {Routes::errorLogs, QStringLiteral("Set-up error")},
    };
    return titles.value(routeName, routeName);
}

void WindowName::update() {
    const QString screen = m_routes->screenName();
    Accessibility::setName(m_window,
                           screen.isEmpty()
                               ? applicationTitle
                               : screenTitle(screen) + QStringLiteral(" - ") + applicationTitle);
}
