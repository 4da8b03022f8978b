#include "ui/ui_utils/toast_overlay.h"

#include "platform/scheduler.h"
#include "ui/ui_utils/accessibility.h"
#include "ui/ui_utils/peer_text.h"
#include "ui/ui_utils/scheduler_animation.h"
#include "ui/ui_utils/theme.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {
constexpr int indicatorSize = 40;
constexpr int fontSize = 15;
// One dot of twelve lights up at a time: a turn takes 1.2 seconds.
constexpr int spinnerStepMs = 100;
} // namespace

const ToastOverlay::Config ToastOverlay::loadingConfig{1500, 12, Theme::black};
const ToastOverlay::Config ToastOverlay::errorConfig{3000, 40, Theme::error};
const ToastOverlay::Config ToastOverlay::successConfig{3000, 40, Theme::success};

// Twelve dots around a circle whose brightness runs round.
class Spinner : public QWidget {
public:
    explicit Spinner(QWidget* parent) : QWidget(parent) {
        setFixedSize(indicatorSize, indicatorSize);
    }
    void setRunning(bool running) {
        if (m_timer) m_timer->cancel();
        m_timer.reset();
        if (!running) return;
        m_head = 0;
        m_timer = Scheduler::instance().periodic(spinnerStepMs, this, [this] {
            m_head = (m_head + 1) % 12;
            update();
        });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(width() / 2.0, height() / 2.0);
        const double dot = width() * 0.12;
        for (int i = 0; i < 12; ++i) {
            QColor c = Theme::brand;
            c.setAlphaF(0.15 + 0.85 * (((i - m_head + 12) % 12) / 11.0));
            p.setBrush(c);
            p.setPen(Qt::NoPen);
            p.save();
            p.rotate(i * 30.0);
            p.drawEllipse(QPointF(0, -width() / 2.0 + dot), dot, dot);
            p.restore();
        }
    }

private:
    std::shared_ptr<ScheduledTimer> m_timer;
    int m_head = 0;
};

ToastOverlay::ToastOverlay(QWidget* window) : QWidget(window) {
    setObjectName(QStringLiteral("toastOverlay"));
    Accessibility::makeAlert(this);
    hide();
    window->installEventFilter(this);

    m_bubble = new QWidget(this);
    m_bubble->setObjectName(QStringLiteral("toastBubble"));
    auto* column = new QVBoxLayout(m_bubble);
    column->setContentsMargins(20, 15, 20, 15);
    column->setSpacing(10);
    m_spinner = new Spinner(m_bubble);
    m_infoIcon = new QLabel(m_bubble);
    m_infoIcon->setFixedSize(indicatorSize, indicatorSize);
    m_infoIcon->setAlignment(Qt::AlignCenter);
    m_infoIcon->setText(QStringLiteral("i"));
    Theme::setRole(m_infoIcon, "toastInfo");
    m_text = new QLabel(m_bubble);
    m_text->setObjectName(QStringLiteral("toastText"));
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignCenter);
    QFont font = m_text->font();
    font.setPixelSize(fontSize);
    m_text->setFont(font);
    Theme::setRole(m_text, "toastText");
    column->addWidget(m_spinner, 0, Qt::AlignHCenter);
    column->addWidget(m_infoIcon, 0, Qt::AlignHCenter);
    column->addWidget(m_text, 0, Qt::AlignHCenter);

    // The mask fades as it is painted; an effect over the whole overlay would render the
    // window twice off screen at every step of a fade (9 MB at 1444 x 812).
    m_opacity = new QGraphicsOpacityEffect(m_bubble);
    m_opacity->setOpacity(1.0);
    // Only while fading: an effect makes every repaint of the spinner redraw the bubble whole.
    m_opacity->setEnabled(false);
    m_bubble->setGraphicsEffect(m_opacity);
    // The alert's name is its text: the bubble's pieces are not read a second time.
    Accessibility::makeDecorative(m_bubble);
    m_fade = new SchedulerAnimation(this);
}

QString ToastOverlay::text() const {
    return m_kind == Kind::None ? QString() : m_text->text();
}

void ToastOverlay::showLoading(const QString& text) {
    present(Kind::Loading, loadingConfig, text, false);
}
void ToastOverlay::showInfo(const QString& text) {
    present(Kind::Info, loadingConfig, text, true);
}
void ToastOverlay::showErrorToast(const QString& text) {
    present(Kind::Error, errorConfig, text, true);
}
void ToastOverlay::showSuccessToast(const QString& text) {
    present(Kind::Success, successConfig, text, true);
}

void ToastOverlay::present(Kind kind, const Config& config, const QString& text, bool timed) {
    if (m_timer) m_timer->cancel();
    m_fade->stop();
    m_opacity->setEnabled(false);
    m_opacity->setOpacity(1.0);
    m_kind = kind;
    m_config = &config;
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    m_spinner->setVisible(kind == Kind::Loading);
    m_spinner->setRunning(kind == Kind::Loading);
    m_infoIcon->setVisible(kind == Kind::Info);
    // Error toasts carry peers' messages.
    PeerText::show(m_text, text, maxChars, maxLines);
    m_text->setVisible(!text.isEmpty());
    setGeometry(parentWidget()->rect());
    placeBubble();
    update();
    // Named before it shows, so a client hears this text; a bare loading overlay says what it is.
    Accessibility::showAlert(this, text.isEmpty() && kind == Kind::Loading
                                       ? QStringLiteral("Loading")
                                       : m_text->text().remove(QChar(0x200B)));
    raise();
    if (timed)
        m_timer = Scheduler::instance().singleShot(config.displayMs, this, [this] { dismiss(); });
}

void ToastOverlay::dismiss() {
    if (m_timer) m_timer->cancel();
    if (m_kind == Kind::None) return;
    m_kind = Kind::None;
    m_spinner->setRunning(false);
    // Only the picture fades: input reaches the page again at once.
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    m_opacity->setEnabled(true);
    m_fade->start(
        1.0, 0.0, fadeMs, QEasingCurve::Linear,
        [this](double v) {
            m_opacity->setOpacity(v);
            update();
        },
        [this] {
            if (m_kind != Kind::None) return;
            hide();
            m_opacity->setEnabled(false);
            m_opacity->setOpacity(1.0);
        });
}

void ToastOverlay::placeBubble() {
    m_text->setMaximumWidth(qMax(200, width() * 2 / 3));
    m_bubble->adjustSize();
    const QSize size = m_bubble->sizeHint();
    const bool atTop = m_kind == Kind::Error || m_kind == Kind::Success;
    const int x = (width() - size.width()) / 2;
    int y = atTop ? 40 : (height() - size.height()) / 2;
    // A toast at the top sits below what must stay readable (the slashing banner).
    if (atTop && parentWidget())
        for (const QWidget* keep : parentWidget()->findChildren<QWidget*>())
            if (keep->property(keepClearProperty).toBool() && keep->isVisibleTo(parentWidget()))
                y = qMax(y, keep->mapTo(parentWidget(), QPoint(0, keep->height())).y() + 12);
    m_bubble->setGeometry(x, y, size.width(), size.height());
}

bool ToastOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        // A hidden bubble is placed when it is shown; measuring its text earlier would load
        // the fonts before the first frame.
        if (m_kind != Kind::None) placeBubble();
    }
    if (isPageKeyInput(watched, event)) {
        // Accepted, so a shortcut does not fire either.
        event->accept();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool ToastOverlay::isPageKeyInput(QObject* watched, QEvent* event) const {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::InputMethod: break;
    default: return false;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget) widget = qobject_cast<QWidget*>(watched->parent());
    return m_kind != Kind::None && widget && widget->window() == window() && widget != this &&
           !isAncestorOf(widget);
}

void ToastOverlay::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Keys go to the focused widget, which the mask does not cover: catch them on the way.
    qApp->installEventFilter(this);
}

void ToastOverlay::hideEvent(QHideEvent* event) {
    qApp->removeEventFilter(this);
    QWidget::hideEvent(event);
}

void ToastOverlay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (m_opacity->isEnabled()) p.setOpacity(m_opacity->opacity());
    p.fillRect(rect(), Theme::dimmed(Theme::overlayDim));
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(m_bubble->geometry()), m_config->radius, m_config->radius);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(bubble, m_config->background);
}
