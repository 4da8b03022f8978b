#include "ui/ui_utils/accessibility.h"

#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QEvent>
#include <QKeyEvent>
#include <QVariant>
#include <QWidget>
#include <optional>

namespace {

constexpr const char* roleProperty = "accessibleRole";
constexpr const char* decorativeProperty = "accessibleDecoration";
constexpr const char* coveredProperty = "accessibleCovered";
constexpr const char* selectedProperty = "accessibleSelected";
constexpr const char* expandedProperty = "accessibleExpanded";
constexpr const char* progressProperty = "accessibleProgress";

bool leftOut(const QWidget* widget) {
    return widget->property(decorativeProperty).toBool() ||
           widget->property(coveredProperty).toBool();
}

void post(QWidget* widget, QAccessible::Event type) {
    QAccessibleEvent event(widget, type);
    QAccessible::updateAccessibility(&event);
}

// A widget as this application presents it: the role it plays (a label that is a button, a page
// that is a dialog, a plain container), with only the children a sighted user sees. Pressing it
// sends the keys a keyboard user presses, so it takes the click's path.
class TreeAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    // Without a role of its own, a container is the window or a plain part of it.
    explicit TreeAccessible(QWidget* widget, std::optional<QAccessible::Role> role = {})
        : QAccessibleWidget(widget), m_role(role) {}

    QAccessible::Role role() const override {
        // Asked anew: a widget made on its own is a window until a layout takes it in.
        if (m_role) return *m_role;
        return widget()->isWindow() ? QAccessible::Window : QAccessible::Client;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface && role() == QAccessible::ProgressBar)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && !widget()->isWindow()) return widget()->accessibleName();
        if (t == QAccessible::Value && role() == QAccessible::ProgressBar)
            return QStringLiteral("%1 %").arg(qRound(progress() * 100));
        return QAccessibleWidget::text(t);
    }

    int childCount() const override { return shownChildren().size(); }
    QAccessibleInterface* child(int index) const override {
        const QList<QWidget*> children = shownChildren();
        if (index < 0 || index >= children.size()) return nullptr;
        return QAccessible::queryAccessibleInterface(children.at(index));
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child) return -1;
        return shownChildren().indexOf(qobject_cast<QWidget*>(child->object()));
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        if (role() == QAccessible::Dialog) s.modal = true;
        if (!Accessibility::isReachable(widget())) s.invisible = true;
        const QVariant selected = widget()->property(selectedProperty);
        if (selected.isValid()) {
            s.selectable = true;
            s.selected = selected.toBool();
        }
        const QVariant expanded = widget()->property(expandedProperty);
        if (expanded.isValid()) {
            s.expandable = true;
            s.expanded = expanded.toBool();
            s.collapsed = !expanded.toBool();
        }
        return s;
    }

    QStringList actionNames() const override {
        if (role() == QAccessible::Button || role() == QAccessible::PageTab) return {pressAction()};
        return QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override {
        if (action != pressAction() || !actionNames().contains(action)) {
            QAccessibleWidget::doAction(action);
            return;
        }
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QCoreApplication::sendEvent(widget(), &press);
    }

    QVariant currentValue() const override { return progress() * 100; }
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return 100.0; }
    QVariant minimumValue() const override { return 0.0; }
    QVariant minimumStepSize() const override { return 0.0; }

private:
    double progress() const { return widget()->property(progressProperty).toDouble(); }

    std::optional<QAccessible::Role> m_role;

    QList<QWidget*> shownChildren() const {
        QList<QWidget*> children;
        // What a button or a tab shows is its name: its texts and pictures are not read again.
        if (role() == QAccessible::Button || role() == QAccessible::PageTab) return children;
        for (QObject* object : widget()->children()) {
            auto* child = qobject_cast<QWidget*>(object);
            if (child && !child->isWindow() && child->isVisibleTo(widget()) && !leftOut(child))
                children.append(child);
        }
        return children;
    }
};

QAccessibleInterface* factory(const QString& className, QObject* object) {
    if (!object || !object->isWidgetType()) return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    const QVariant role = object->property(roleProperty);
    if (role.isValid()) return new TreeAccessible(widget, QAccessible::Role(role.toInt()));
    // Reached with the name of QWidget itself only when nothing else describes the class: a plain
    // container, or one of this application's own.
    if (className == QLatin1String("QWidget")) return new TreeAccessible(widget);
    return nullptr;
}

} // namespace

void Accessibility::install() {
    static const bool installed = [] {
        QAccessible::installFactory(&factory);
        return true;
    }();
    Q_UNUSED(installed);
}

void Accessibility::setRole(QWidget* widget, QAccessible::Role role) {
    install();
    widget->setProperty(roleProperty, int(role));
    // A widget that plays a part is no decoration (a picture made into a button).
    widget->setProperty(decorativeProperty, QVariant());
    // An interface made before the role was known (a label's, as its text was set) goes.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    if (iface && (iface->role() != role || !dynamic_cast<TreeAccessible*>(iface)))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
}

void Accessibility::setName(QWidget* widget, const QString& name) {
    if (widget->accessibleName() == name) return;
    widget->setAccessibleName(name);
}

void Accessibility::setDescription(QWidget* widget, const QString& description) {
    if (widget->accessibleDescription() == description) return;
    widget->setAccessibleDescription(description);
}

void Accessibility::makeButton(QWidget* widget, const QString& name) {
    setRole(widget, QAccessible::Button);
    if (!name.isEmpty()) setName(widget, name);
}

void Accessibility::makeDecorative(QWidget* widget) {
    // Should a client reach it all the same (a parent of Qt's own), it reads as a filler.
    setRole(widget, QAccessible::Client);
    widget->setProperty(decorativeProperty, true);
}

void Accessibility::setCovered(QWidget* widget, bool covered) {
    install();
    if (widget->property(coveredProperty).toBool() == covered) return;
    widget->setProperty(coveredProperty, covered);
    if (widget->isVisible())
        post(widget, covered ? QAccessible::ObjectHide : QAccessible::ObjectShow);
}

bool Accessibility::isReachable(const QWidget* widget) {
    if (!widget || !widget->isVisible()) return false;
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (leftOut(w)) return false;
    return true;
}

void Accessibility::setSelected(QWidget* widget, bool selected) {
    const QVariant before = widget->property(selectedProperty);
    widget->setProperty(selectedProperty, selected);
    if (before.isValid() && before.toBool() == selected) return;
    QAccessible::State changed;
    changed.selected = true;
    QAccessibleStateChangeEvent stateEvent(widget, changed);
    QAccessible::updateAccessibility(&stateEvent);
    // The form the AT-SPI bridge passes on as a change of the "selected" state.
    post(widget, selected ? QAccessible::SelectionAdd : QAccessible::SelectionRemove);
}

void Accessibility::setExpanded(QWidget* widget, bool expanded) {
    const QVariant before = widget->property(expandedProperty);
    widget->setProperty(expandedProperty, expanded);
    if (before.isValid() && before.toBool() == expanded) return;
    QAccessible::State changed;
    changed.expanded = true;
    changed.collapsed = true;
    QAccessibleStateChangeEvent event(widget, changed);
    QAccessible::updateAccessibility(&event);
}

void Accessibility::setProgress(QWidget* widget, double value) {
    if (widget->property(progressProperty).toDouble() == value) return;
    widget->setProperty(progressProperty, value);
    QAccessibleValueChangeEvent event(widget, value * 100);
    QAccessible::updateAccessibility(&event);
}

QString Accessibility::name(QWidget* widget) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    return iface ? iface->text(QAccessible::Name) : QString();
}

QString Accessibility::description(QWidget* widget) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    return iface ? iface->text(QAccessible::Description) : QString();
}

QAccessible::Role Accessibility::role(QWidget* widget) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    return iface ? iface->role() : QAccessible::NoRole;
}

QAccessible::State Accessibility::state(QWidget* widget) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    return iface ? iface->state() : QAccessible::State();
}

bool Accessibility::inTree(QWidget* widget) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    // Upwards, each interface must be among its parent's children, up to the window.
    while (iface && iface->object() != widget->window()) {
        QAccessibleInterface* parent = iface->parent();
        if (!parent || parent->indexOfChild(iface) < 0) return false;
        iface = parent;
    }
    return iface != nullptr;
}

void Accessibility::makeAlert(QWidget* widget) {
    setRole(widget, QAccessible::AlertMessage);
}

void Accessibility::showAlert(QWidget* widget, const QString& text) {
    setName(widget, text);
    // A new message in the same place is a new alert: the old one goes and this one appears,
    // within one turn of the event loop, so nothing is drawn in between.
    if (widget->isVisible()) widget->hide();
    widget->show();
}
