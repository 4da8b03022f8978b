#pragma once

#include <QColor>
#include <QList>
#include <QWidget>

// Wedges of a circle from 12 o'clock clockwise, one per value in its colour, each taking its
// share of the sum. It asks for a square canvas of `size` logical pixels; the parent's box
// bounds it, and the circle is inscribed in the width of whatever it is given.
class PieChart : public QWidget {
public:
    PieChart(QList<double> values, QList<QColor> colors, double size, QWidget* parent = nullptr);

    void setValues(QList<double> values);
    const QList<double>& values() const { return m_values; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<double> m_values;
    QList<QColor> m_colors;
    double m_size;
};
