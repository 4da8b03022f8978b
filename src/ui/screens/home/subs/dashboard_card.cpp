/*
 * Paints a rounded card of fixed size and offers a padded column for its contents. The picture is
 * prepared once in the constructor, and paintEvent() only places it.
 */
#include "ui/screens/home/subs/dashboard_card.h"

#include "ui/ui_utils/image_util.h"
#include "ui/ui_utils/screen_utils.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

DashboardCard::DashboardCard(QColor base, const QString& image, ImagePlacement placement,
                             QWidget* parent)
    : QWidget(parent), m_base(base), m_placement(placement) {
    setFixedSize(ScreenUtils::px(cardSize.width()), ScreenUtils::px(cardSize.height()));
    // Decoded at the size it is drawn: the full-size pictures took 4 MB.
    const qreal dpr = devicePixelRatioF();
    QSize pixels = size() * dpr;
    // Asks for the card's width and lets the height follow: a 1000x400 picture on a card 521
    // pixels wide becomes 521x208. The height of 1 is merely a minimum that the result exceeds.
    if (placement == ImagePlacement::Bottom)
        pixels =
            ImageUtil::sourceSize(image).scaled(pixels.width(), 1, Qt::KeepAspectRatioByExpanding);
    // Without a size m_image stays null, and paintEvent() stops after the base colour.
    if (!pixels.isEmpty()) m_image = ImageUtil::pixmap(image, pixels);
    const int margin = ScreenUtils::px(padding);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(margin, margin, margin, margin);
    m_column->setSpacing(0);
}

void DashboardCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath shape;
    const double radius = ScreenUtils::du(40);
    shape.addRoundedRect(rect(), radius, radius);
    p.fillPath(shape, m_base);
    if (m_image.isNull()) return;
    p.setClipPath(shape);
    if (m_placement == ImagePlacement::Fill) {
        p.drawPixmap(rect(), m_image);
        return;
    }
    // The lower part: the image at the card's width, standing on the bottom edge.
    const double h = width() * double(m_image.height()) / m_image.width();
    p.drawPixmap(QRectF(0, height() - h, width(), h), m_image, QRectF(m_image.rect()));
}
