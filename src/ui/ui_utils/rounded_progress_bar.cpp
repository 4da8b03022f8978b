#include "ui/ui_utils/rounded_progress_bar.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

RoundedLinearProgressIndicator::RoundedLinearProgressIndicator(QColor track, QColor fill,
                                                               double radius, QWidget* parent)
    : QWidget(parent), m_track(track), m_fill(fill), m_radius(radius) {
    setObjectName(QStringLiteral("progressBar"));
}

void RoundedLinearProgressIndicator::setValue(double value) {
    m_value = value;
    update();
}

void RoundedLinearProgressIndicator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath track;
    track.addRoundedRect(rect(), m_radius, m_radius);
    p.fillPath(track, m_track);
    p.setClipPath(track);
    const double filled = width() * std::clamp(m_value, 0.0, 1.0);
    QPainterPath bar;
    bar.addRoundedRect(QRectF(0, 0, filled, height()), m_radius, m_radius);
    p.fillPath(bar, m_fill);
}
