#include "ui/ui_utils/toast_overlay.h"

#include "platform/scheduler.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {
const QColor indicatorColor(0xFF, 0xDF, 0x00);
constexpr int indicatorSize = 40;
constexpr int fontSize = 15;
} // namespace

const ToastOverlay::Config ToastOverlay::loadingConfig{1500, 12, QColor(Qt::black)};
const ToastOverlay::Config ToastOverlay::errorConfig{3000, 40, QColor(0xF4, 0x43, 0x36)};
const ToastOverlay::Config ToastOverlay::successConfig{3000, 40, QColor(0x4C, 0xAF, 0x50)};

// Twelve dots around a circle whose brightness runs round.
class Spinner : public QWidget {
public:
    explicit Spinner(QWidget* parent) : QWidget(parent) {
        setFixedSize(indicatorSize, indicatorSize);
        m_animation.setStartValue(0);
        m_animation.setEndValue(12);
        m_animation.setDuration(1200);
        m_animation.setLoopCount(-1);
        QObject::connect(&m_animation, &QVariantAnimation::valueChanged, this,
                         [this](const QVariant& v) {
                             m_head = v.toInt();
                             update();
                         });
    }
    void setRunning(bool running) { running ? m_animation.start() : m_animation.stop(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(width() / 2.0, height() / 2.0);
        const double dot = width() * 0.12;
        for (int i = 0; i < 12; ++i) {
            QColor c = indicatorColor;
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
    QVariantAnimation m_animation;
    int m_head = 0;
};

ToastOverlay::ToastOverlay(QWidget* window) : QWidget(window) {
    setObjectName(QStringLiteral("toastOverlay"));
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
    m_infoIcon->setStyleSheet(
        QStringLiteral("color:#FFDF00; border:3px solid #FFDF00;"
                       "border-radius:20px; font-size:22px; font-weight:bold;"));
    m_text = new QLabel(m_bubble);
    m_text->setObjectName(QStringLiteral("toastText"));
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignCenter);
    QFont font = m_text->font();
    font.setPixelSize(fontSize);
    m_text->setFont(font);
    m_text->setStyleSheet(QStringLiteral("color:white; background:transparent;"));
    column->addWidget(m_spinner, 0, Qt::AlignHCenter);
    column->addWidget(m_infoIcon, 0, Qt::AlignHCenter);
    column->addWidget(m_text, 0, Qt::AlignHCenter);

    m_opacity = new QGraphicsOpacityEffect(this);
    m_opacity->setOpacity(1.0);
    setGraphicsEffect(m_opacity);
    m_fade = new QPropertyAnimation(m_opacity, "opacity", this);
    m_fade->setDuration(200);
    m_fade->setStartValue(1.0);
    m_fade->setEndValue(0.0);
    connect(m_fade, &QPropertyAnimation::finished, this, [this] {
        if (m_kind == Kind::None) hide();
    });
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
    m_opacity->setOpacity(1.0);
    m_kind = kind;
    m_config = &config;
    m_spinner->setVisible(kind == Kind::Loading);
    m_spinner->setRunning(kind == Kind::Loading);
    m_infoIcon->setVisible(kind == Kind::Info);
    m_text->setText(text);
    m_text->setVisible(!text.isEmpty());
    m_bubble->setStyleSheet(QStringLiteral("#toastBubble{background:%1; border-radius:%2px;}")
                                .arg(config.background.name())
                                .arg(config.radius));
    setGeometry(parentWidget()->rect());
    placeBubble();
    show();
    raise();
    if (timed)
        m_timer = Scheduler::instance().singleShot(config.displayMs, this, [this] { dismiss(); });
}

void ToastOverlay::dismiss() {
    if (m_timer) m_timer->cancel();
    if (m_kind == Kind::None) return;
    m_kind = Kind::None;
    m_spinner->setRunning(false);
    m_fade->start();
}

void ToastOverlay::placeBubble() {
    m_text->setMaximumWidth(qMax(200, width() * 2 / 3));
    m_bubble->adjustSize();
    const QSize size = m_bubble->sizeHint();
    const bool atTop = m_kind == Kind::Error || m_kind == Kind::Success;
    const int x = (width() - size.width()) / 2;
    const int y = atTop ? 40 : (height() - size.height()) / 2;
    m_bubble->setGeometry(x, y, size.width(), size.height());
}

bool ToastOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        placeBubble();
    }
    return QWidget::eventFilter(watched, event);
}

void ToastOverlay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 77));
}
