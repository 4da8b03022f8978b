#include "ui/ui_utils/clickable.h"

#include "ui/ui_utils/accessibility.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QWidget>

Clickable::Clickable(QWidget* widget, std::function<void()> onClick, const QString& name)
    : QObject(widget), m_onClick(std::move(onClick)) {
    widget->setCursor(Qt::PointingHandCursor);
    // Tab reaches it; a click does not take the focus, so a mouse user sees no change.
    widget->setFocusPolicy(Qt::TabFocus);
    QString spoken = name;
    if (spoken.isEmpty())
        if (auto* label = qobject_cast<QLabel*>(widget)) spoken = label->text();
    Accessibility::makeButton(widget, spoken);
    widget->installEventFilter(this);
}

Clickable* Clickable::attach(QWidget* widget, std::function<void()> onClick, const QString& name) {
    return new Clickable(widget, std::move(onClick), name);
}

void Clickable::activate() {
    // The callback may delete the widget (and this filter with it).
    auto callback = m_onClick;
    callback();
}

bool Clickable::eventFilter(QObject* watched, QEvent* event) {
    // A tap target takes the whole tap: its press goes no further up to the page, nor the
    // second press of a double click (the page would take it for a tap beside).
    if ((event->type() == QEvent::MouseButtonPress ||
         event->type() == QEvent::MouseButtonDblClick) &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        return true;
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        auto* widget = static_cast<QWidget*>(watched);
        if (mouse->button() == Qt::LeftButton &&
            widget->rect().contains(mouse->position().toPoint())) {
            activate();
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool press = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
                           key->key() == Qt::Key_Space;
        if (press && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            // A held key repeats; like a button, it activates once.
            if (!key->isAutoRepeat()) activate();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
