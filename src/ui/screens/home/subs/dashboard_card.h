#pragma once

#include <QColor>
#include <QPixmap>
#include <QSizeF>
#include <QWidget>

class QVBoxLayout;

// A card of the dashboard row: corners of 40 design units over a base colour, with an image
// that fills the card or its lower part, clipped to the corners.
class DashboardCard : public QWidget {
public:
    enum class ImagePlacement { Fill, Bottom };
    static constexpr QSizeF cardSize{521, 576};
    static constexpr double padding = 36; // design units

    DashboardCard(QColor base, const QString& image, ImagePlacement placement,
                  QWidget* parent = nullptr);

    QVBoxLayout* column() const { return m_column; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_base;
    QPixmap m_image;
    ImagePlacement m_placement;
    QVBoxLayout* m_column;
};
