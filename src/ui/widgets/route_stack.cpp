#include "ui/widgets/route_stack.h"

#include "platform/logging.h"
#include "ui/ui_utils/accessibility.h"
#include "ui/ui_utils/focus_ring.h"
#include "ui/widgets/press_guard.h"

#include <QApplication>

RouteStack::RouteStack(RouteTable routes, QWidget* parent)
    : QWidget(parent), m_routes(std::move(routes)) {
    setObjectName(QStringLiteral("routeStack"));
    // A dialog compares the presses it gets with the input before it opened.
    PressGuard::trackInput();
}

RouteStack* RouteStack::current() {
    return dynamic_cast<RouteStack*>(navigatorKey.currentState());
}

void RouteStack::pushNamed(const QString& name, const QVariant& argument) {
    QWidget* screen = m_routes ? m_routes(name, argument) : nullptr;
    if (!screen) {
        qCWarning(lcUi) << "no route named" << name;
        return;
    }
    add({name, screen, false, {}});
}

void RouteStack::replaceAllNamed(const QString& name, const QVariant& argument) {
    QWidget* screen = m_routes ? m_routes(name, argument) : nullptr;
    if (!screen) {
        qCWarning(lcUi) << "no route named" << name;
        return;
    }
    clear();
    add({name, screen, false, {}});
}

void RouteStack::pushDialog(QWidget* dialog, const QString& name) {
    add({name, dialog, true, {}});
}

void RouteStack::pop() {
    if (m_entries.empty()) return;
    Entry entry = m_entries.back();
    m_entries.pop_back();
    if (entry.widget) {
        entry.widget->hide();
        entry.widget->deleteLater();
        Q_EMIT removed(entry.widget);
    }
    refreshVisibility();
    focusTop(entry.opener);
    Q_EMIT changed();
}

void RouteStack::add(Entry entry) {
    entry.opener = QApplication::focusWidget();
    entry.widget->setParent(this);
    entry.widget->setGeometry(rect());
    m_entries.push_back(entry);
    refreshVisibility();
    entry.widget->raise();
    focusTop(nullptr);
    Q_EMIT changed();
}

void RouteStack::clear() {
    const std::vector<Entry> entries = std::move(m_entries);
    m_entries.clear();
    for (const Entry& entry : entries) {
        if (entry.widget) {
            entry.widget->hide();
            entry.widget->deleteLater();
            Q_EMIT removed(entry.widget);
        }
    }
}

void RouteStack::refreshVisibility() {
    // Everything from the top-most page upwards shows; pages below it are hidden. What shows
    // under the top route is only drawn: no client reads it and no key reaches it.
    std::erase_if(m_entries, [](const Entry& e) { return e.widget.isNull(); });
    bool covered = false;
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
        it->widget->setVisible(!covered);
        Accessibility::setCovered(it->widget, it != m_entries.rbegin());
        if (!it->dialog) covered = true;
    }
}

void RouteStack::focusTop(QWidget* preferred) {
    QWidget* route = top();
    if (!route) return;
    // The widget that had the focus, else what the route chose itself, else its first control.
    for (QWidget* candidate : {preferred, route->focusWidget()}) {
        if (candidate && candidate != route && route->isAncestorOf(candidate) &&
            takesTab(candidate)) {
            candidate->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    // A mouse user's new screen shows no field waiting for input, as it always did: its page
    // holds the focus, and the first Tab goes to its first control.
    if (QWidget* first = keyboardOrReader() ? nextControl(route, route, true) : nullptr) {
        first->setFocus(Qt::OtherFocusReason);
        return;
    }
    // So does a route without a control (a screen that only waits).
    route->setFocus(Qt::OtherFocusReason);
}

bool RouteStack::keyboardOrReader() {
    return FocusRing::keyboardInUse() || QAccessible::isActive();
}

bool RouteStack::takesTab(const QWidget* widget) {
    return (widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled() &&
           Accessibility::isReachable(widget);
}

QWidget* RouteStack::nextControl(QWidget* container, QWidget* start, bool next) {
    // The chain goes round the whole window; only the container's own controls take a turn.
    QWidget* w = start;
    do {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        if (w != container && container->isAncestorOf(w) && takesTab(w)) return w;
    } while (w != start);
    return nullptr;
}

bool RouteStack::focusNextPrevChild(bool next) {
    QWidget* route = top();
    if (!route) return QWidget::focusNextPrevChild(next);
    QWidget* start = QApplication::focusWidget();
    if (!start || !route->isAncestorOf(start)) start = route;
    if (QWidget* w = nextControl(route, start, next))
        w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

QStringList RouteStack::routeNames() const {
    QStringList names;
    for (const Entry& e : m_entries)
        names << e.name;
    return names;
}

QString RouteStack::screenName() const {
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it)
        if (!it->dialog && it->widget) return it->name;
    return {};
}

QWidget* RouteStack::top() const {
    return m_entries.empty() ? nullptr : m_entries.back().widget.data();
}

void RouteStack::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    for (const Entry& e : m_entries)
        if (e.widget) e.widget->setGeometry(rect());
}
