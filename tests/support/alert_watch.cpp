/*
 * Filters one widget's events and records its accessible name at each Show, letting the events
 * continue to the widget.
 */
#include "alert_watch.h"

#include "ui/ui_utils/accessibility.h"

#include <QEvent>
#include <QWidget>

AlertWatch::AlertWatch(QWidget* alert) : m_alert(alert) {
    alert->installEventFilter(this);
}

bool AlertWatch::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_alert && event->type() == QEvent::Show)
        m_spoken << Accessibility::name(m_alert);
    return QObject::eventFilter(watched, event);
}
