/*
 * An event filter on the whole application waits for the first matching paint, then queues the
 * call that ends the process.
 */
#include "first_frame_exit.h"

#include <QCoreApplication>
#include <QEvent>
#include <QVariant>

#include <cstdio>
#include <cstdlib>

FirstFrameExit::FirstFrameExit(const QString& objectName, QObject* parent, const QString& text)
    : QObject(parent), m_objectName(objectName), m_text(text) {
    // The application object must exist before this runs, as instance() is null until then.
    QCoreApplication::instance()->installEventFilter(this);
}

bool FirstFrameExit::eventFilter(QObject* watched, QEvent* event) {
    if (!m_seen && event->type() == QEvent::Paint && watched->objectName() == m_objectName &&
        (m_text.isEmpty() || watched->property("text").toString() == m_text)) {
        m_seen = true;
        // Queued: the rest of this frame is painted and flushed before the call runs.
        QMetaObject::invokeMethod(
            this,
            [] {
                // _Exit skips stdio's own flush, so buffered output would be lost here.
                std::fflush(nullptr);
                std::_Exit(0);
            },
            Qt::QueuedConnection);
    }
    return false;
}
