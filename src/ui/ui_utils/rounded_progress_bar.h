#pragma once

#include <QColor>
#include <QWidget>

// A track with rounded ends; value 0..1 of it is filled from the left, clipped to the track.
class RoundedLinearProgressIndicator : public QWidget {
public:
    RoundedLinearProgressIndicator(QColor track, QColor fill, double radius,
                                   QWidget* parent = nullptr);
    void setValue(double value);
    double value() const { return m_value; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_track;
    QColor m_fill;
    double m_radius;
    double m_value = 0;
};
