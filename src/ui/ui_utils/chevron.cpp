/*
 * Draws a three-point arrow scaled to the widget's size, so it needs no picture file.
 */
#include "ui/ui_utils/chevron.h"

#include "ui/ui_utils/theme.h"

#include <QPainter>
#include <QPainterPath>

Chevron::Chevron(Direction direction, int side, QWidget* parent)
    : QWidget(parent), m_direction(direction) {
    setFixedSize(side, side);
    setCursor(Qt::PointingHandCursor);
}

void Chevron::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width(), h = height();
    // With a side of 40 the arms start at x = 14 or 26, y = 8, and meet at mid-height, y = 20.
    const double near = w * 0.35, far = w * 0.65;
    QPainterPath path;
    if (m_direction == Direction::Right) {
        path.moveTo(near, h * 0.2);
        path.lineTo(far, h * 0.5);
        path.lineTo(near, h * 0.8);
    } else {
        path.moveTo(far, h * 0.2);
        path.lineTo(near, h * 0.5);
        path.lineTo(far, h * 0.8);
    }
    // The floor of 2 keeps the stroke visible on widgets narrower than 20.
    p.setPen(QPen(Theme::muted, std::max(2.0, w / 10), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
}
