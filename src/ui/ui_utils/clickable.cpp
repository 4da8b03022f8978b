#include "ui/ui_utils/clickable.h"

#include <QEvent>
#include <QMouseEvent>
#include <QWidget>

Clickable::Clickable(QWidget* widget, std::function<void()> onClick)
    : QObject(widget), m_onClick(std::move(onClick)) {
    widget->setCursor(Qt::PointingHandCursor);
    widget->installEventFilter(this);
}

Clickable* Clickable::attach(QWidget* widget, std::function<void()> onClick) {
    return new Clickable(widget, std::move(onClick));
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
            // The callback may delete the widget (and this filter with it).
            auto callback = m_onClick;
            callback();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
