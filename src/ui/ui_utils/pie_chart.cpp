/*
 * Draws numbers as wedges of a circle, working out their shares from the stored values at each
 * paint, so new values need only a repaint.
 */
#include "ui/ui_utils/pie_chart.h"

#include <QPainter>
#include <cmath>

PieChart::PieChart(QList<double> values, QList<QColor> colors, double size, QWidget* parent)
    : QWidget(parent), m_values(std::move(values)), m_colors(std::move(colors)), m_size(size) {
    setObjectName(QStringLiteral("pieChart"));
}

void PieChart::setValues(QList<double> values) {
    m_values = std::move(values);
    update();
}

QSize PieChart::sizeHint() const {
    const int side = int(std::lround(m_size));
    return {side, side};
}

void PieChart::paintEvent(QPaintEvent*) {
    double total = 0;
    for (double v : m_values)
        total += v;
    // Written as a negation so that a NaN sum, which fails every comparison, also draws nothing
    // instead of being divided by.
    if (!(total > 0)) return;

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const double w = width();
    const QRectF circle(0, (height() - w) / 2, w, w);
    // Qt counts sixteenths of a degree counter-clockwise from 3 o'clock; the wedges start at
    // 12 o'clock and run clockwise.
    double start = 90.0;
    for (int i = 0; i < m_values.size() && i < m_colors.size(); ++i) {
        const double sweep = m_values[i] / total * 360.0;
        p.setBrush(m_colors[i]);
        // Values 1 and 3 start at 1440 sweeping -1440, then at 0 sweeping -4320. The unrounded
        // start is carried on, so rounding errors do not add up.
        p.drawPie(circle, int(std::lround(start * 16)), -int(std::lround(sweep * 16)));
        start -= sweep;
    }
}
