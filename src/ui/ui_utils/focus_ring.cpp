/*
 * Tracks whether the keyboard is in use and which widget has the focus, and keeps one outline
 * widget around it. An application-wide event filter and the focusChanged signal update this
 * state, and both lead to place(), which alone decides whether the ring shows and where. The ring
 * is a child of the target's window, so it is made anew when the focus moves to another window.
 */
#include "ui/ui_utils/focus_ring.h"

#include "ui/ui_utils/accessibility.h"
#include "ui/ui_utils/theme.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QWidget>

namespace {

constexpr int ringWidth = 3;
// The ring stands this far outside the widget, so it does not cover its edge.
constexpr int ringGap = 2;

class RingWidget : public QWidget {
public:
    explicit RingWidget(QWidget* window) : QWidget(window) {
        setObjectName(QStringLiteral("focusRing"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        // Clients follow the focus itself.
        Accessibility::makeDecorative(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Theme::focusRing, ringWidth));
        p.setBrush(Qt::NoBrush);
        // A pen is centred on its path, so the path moves in by half the pen, 1.5, to keep the
        // stroke from being clipped.
        const qreal inset = ringWidth / 2.0;
        const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
        // Capped at half the shorter side: a box 16 high gets a radius of 8, not 12.
        const qreal radius = qMin<qreal>(12, qMin(box.width(), box.height()) / 2);
        p.drawRoundedRect(box, radius, radius);
    }
};

// Cleared when the application deletes the ring with itself.
QPointer<FocusRing> instance;

} // namespace

FocusRing::FocusRing() : QObject(qApp) {
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        m_target = now;
        place();
    });
}

void FocusRing::install() {
    if (!instance) instance = new FocusRing;
}

QWidget* FocusRing::visibleRing() {
    return instance && instance->m_ring && instance->m_ring->isVisible() ? instance->m_ring.data()
                                                                         : nullptr;
}

bool FocusRing::keyboardInUse() {
    return instance && instance->m_keyboard;
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
        if (!m_keyboard) {
            m_keyboard = true;
            place();
        }
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (m_keyboard) {
            m_keyboard = false;
            place();
        }
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        // The focused widget, or a page or scroll area holding it, moved or changed.
        if (m_target && watched != m_ring && watched->isWidgetType() &&
            (watched == m_target || static_cast<QWidget*>(watched)->isAncestorOf(m_target)))
            place();
        break;
    default: break;
    }
    // The filter only watches; returning false lets the event go on to its receiver.
    return false;
}

void FocusRing::place() {
    QWidget* target = m_target;
    // A focused window itself, a popup's content and widgets that Tab cannot reach get no ring.
    const bool show = m_keyboard && target && target->isVisible() &&
                      (target->focusPolicy() & Qt::TabFocus) &&
                      target->window()->windowType() != Qt::Popup && target != target->window();
    if (!show) {
        if (m_ring) m_ring->hide();
        return;
    }
    QWidget* window = target->window();
    // m_ring is a QPointer, so if its old window was destroyed it is already null and the delete
    // does nothing.
    if (!m_ring || m_ring->parentWidget() != window) {
        delete m_ring;
        m_ring = new RingWidget(window);
    }
    // With a margin of 5, a 100 x 40 target gets a 110 x 50 ring: 3 of stroke outside, 2 of gap
    // inside.
    const int margin = ringGap + ringWidth;
    const QRect box(target->mapTo(window, QPoint(0, 0)), target->size());
    m_ring->setGeometry(box.adjusted(-margin, -margin, margin, margin));
    m_ring->raise();
    m_ring->show();
}
