/*
 * Paints a rounded track and a fill over its left part, and reports the same share to
 * accessibility tools.
 */
#include "ui/ui_utils/rounded_progress_bar.h"

#include "ui/ui_utils/accessibility.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

RoundedLinearProgressIndicator::RoundedLinearProgressIndicator(QColor track, QColor fill,
                                                               double radius, QWidget* parent)
    : QWidget(parent), m_track(track), m_fill(fill), m_radius(radius) {
    setObjectName(QStringLiteral("progressBar"));
    Accessibility::setRole(this, QAccessible::ProgressBar);
}

// The value is kept as given and clamped only where it is reported or drawn, so value() may return
// 1.2 while the bar shows full.
void RoundedLinearProgressIndicator::setValue(double value) {
    m_value = value;
    Accessibility::setProgress(this, std::clamp(value, 0.0, 1.0));
    update();
}

void RoundedLinearProgressIndicator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath track;
    track.addRoundedRect(rect(), m_radius, m_radius);
    p.fillPath(track, m_track);
    // The clip must follow the track's own painting and precede the fill, whose square corners it
    // cuts off.
    p.setClipPath(track);
    // A plain bar under the track's clip: only the track's own corners are round.
    p.fillRect(QRectF(0, 0, width() * std::clamp(m_value, 0.0, 1.0), height()), m_fill);
}
