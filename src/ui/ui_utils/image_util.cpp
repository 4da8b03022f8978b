#include "ui/ui_utils/image_util.h"

#include "server/asset_paths.h"
#include "ui/ui_utils/accessibility.h"
#include "ui/ui_utils/png_file.h"

#include <QGuiApplication>
#include <QImageReader>
#include <QPixmapCache>
#include <cmath>

QString ImageUtil::path(const QString& name, qreal devicePixelRatio) {
    return PngFile::forScale(AssetPaths::assetFolder() + QStringLiteral("images/") + name,
                             devicePixelRatio);
}

QPixmap ImageUtil::pixmap(const QString& name) {
    QPixmap pm;
    // Every drawing is shown scaled into a box of design units, so a larger raster only
    // sharpens it; its size in the layout stays.
    const QString file = path(name, qApp->devicePixelRatio());
    if (QPixmapCache::find(file, &pm)) return pm;
    QImage image = PngFile::read(file);
    if (image.isNull()) return pm;
    // Handed over whole: a copy of a large picture (the set-up background is 2880 x 1800)
    // would raise the peak memory by its full size.
    pm = QPixmap::fromImage(std::move(image));
    QPixmapCache::insert(file, pm);
    return pm;
}

QPixmap ImageUtil::pixmap(const QString& name, QSize pixelSize) {
    QImage picture = image(name, pixelSize);
    if (picture.isNull()) return {};
    return QPixmap::fromImage(std::move(picture));
}

QImage ImageUtil::image(const QString& name, QSize pixelSize) {
    return PngFile::read(path(name), pixelSize);
}

QSize ImageUtil::sourceSize(const QString& name) {
    QImageReader reader(path(name), "png");
    reader.setAutoDetectImageFormat(false);
    return reader.size();
}

QLabel* ImageUtil::assetImage(const QString& name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("image_") + name);
    Accessibility::makeDecorative(label);
    label->setPixmap(pixmap(name));
    label->setScaledContents(true);
    label->setMinimumSize(1, 1);
    return label;
}

QLabel* ImageUtil::sizeImage(const QString& name, QSizeF size, Fit fit, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("image_") + name);
    Accessibility::makeDecorative(label);
    const QSize box(int(std::lround(size.width())), int(std::lround(size.height())));
    label->setFixedSize(box);
    const qreal dpr = label->devicePixelRatioF();
    const QSize source = sourceSize(name);
    // A large picture is decoded at the size it is drawn: a label scaling a cached full-size
    // one keeps both. Small ones share the cached picture, which also decodes faster.
    constexpr qint64 largeBytes = 512 * 1024;
    if (qint64(source.width()) * source.height() * 4 >= largeBytes) {
        QSize pixels = box * dpr;
        if (fit == Fit::Contain) pixels = source.scaled(pixels, Qt::KeepAspectRatio);
        QPixmap pm = pixmap(name, pixels);
        pm.setDevicePixelRatio(dpr);
        label->setPixmap(pm);
        if (fit == Fit::Contain) label->setAlignment(Qt::AlignCenter);
        return label;
    }
    const QPixmap pm = pixmap(name);
    if (fit == Fit::Fill) {
        label->setPixmap(pm);
        label->setScaledContents(true);
    } else if (!pm.isNull()) {
        QPixmap scaled = pm.scaled(box * dpr, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        scaled.setDevicePixelRatio(dpr);
        label->setPixmap(scaled);
        label->setAlignment(Qt::AlignCenter);
    }
    return label;
}
