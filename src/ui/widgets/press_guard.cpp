/*
 * Filters events at the application, because a dialog's input goes to the widgets inside it as
 * well as to its page. One InputClock notes the time of mouse button and key events. Each
 * PressGuard copies that time when its dialog is made, then drops presses and activating keys that
 * still belong to the opening input. The clock must run before that input arrives, or the guard
 * has no time to compare with.
 */
#include "ui/widgets/press_guard.h"

#include "platform/logging.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleHints>
#include <QWidget>

namespace {

// The time of the latest mouse button or key event the application received.
class InputClock : public QObject {
public:
    static InputClock& instance() {
        // Built on first use, so the application object must exist by then; it becomes the clock's
        // parent.
        static InputClock* clock = [] {
            auto* c = new InputClock;
            c->setParent(qApp);
            qApp->installEventFilter(c);
            return c;
        }();
        return *clock;
    }
    qint64 last() const { return m_last; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            m_last = qint64(static_cast<QInputEvent*>(event)->timestamp());
            break;
        default: break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    qint64 m_last = -1;
};

bool activates(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space ||
           key == Qt::Key_Select;
}

} // namespace

void PressGuard::trackInput() {
    InputClock::instance();
}

void PressGuard::attach(QWidget* dialog) {
    new PressGuard(dialog);
}

PressGuard::PressGuard(QWidget* dialog)
    : QObject(dialog), m_dialog(dialog), m_openedAt(InputClock::instance().last()) {
    qApp->installEventFilter(this);
}

bool PressGuard::inDialog(QObject* watched) const {
    if (!m_dialog || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    return widget == m_dialog || m_dialog->isAncestorOf(widget);
}

bool PressGuard::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        if (!inDialog(watched)) break;
        auto* mouse = static_cast<QMouseEvent*>(event);
        // With the opening input at 1000 ms and an interval of 400 ms, a press at 1200 gives 200
        // and is dropped; one at 1500 gives 500 and passes. With no input before the dialog (-1),
        // or a timestamp older than the opening one, the press passes too.
        const qint64 since = qint64(mouse->timestamp()) - m_openedAt;
        if (m_openedAt < 0 || since < 0 ||
            since >= QGuiApplication::styleHints()->mouseDoubleClickInterval())
            break;
        qCDebug(lcUi) << "a dialog dropped a press" << since << "ms after the input that opened it";
        m_dropped |= mouse->button();
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!(m_dropped & mouse->button())) break;
        m_dropped &= ~mouse->button();
        return inDialog(watched);
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (!activates(key->key()) || !inDialog(watched)) break;
        if (event->type() == QEvent::KeyPress && !key->isAutoRepeat()) {
            // A first press inside the dialog marks the key for the guard's whole life, so its
            // later repeats and release pass. An Enter held since the opener arrives as a repeat,
            // is not in the set and is dropped.
            m_freshKeys.insert(key->key());
            break;
        }
        if (m_freshKeys.contains(key->key())) break;
        // Held since before the dialog came: neither its repeats nor its release press anything.
        return true;
    }
    default: break;
    }
    return QObject::eventFilter(watched, event);
}
