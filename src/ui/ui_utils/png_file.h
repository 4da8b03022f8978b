#pragma once

#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QString>

// How the application reads its PNG drawings. Header-only: the launcher's window draws the logo
// with it before the library that holds the screens is loaded.
namespace PngFile {

// "<base>@2x.png" (the same drawing at twice the pixels) above scale 1 when there is one, else
// "<base>.png": a screen at scale 1 never holds the larger raster.
inline QString forScale(const QString& base, qreal devicePixelRatio) {
    if (devicePixelRatio > 1.0) {
        const QString large = base + QStringLiteral("@2x.png");
        if (QFileInfo::exists(large)) return large;
    }
    return base + QStringLiteral(".png");
}

// Read as PNG, decoded straight at scaledSize when one is given (the reader scales row by row,
// so the full-size picture never exists), and premultiplied in place: a reader left to guess the
// format asks each image plug-in first, loading all of them, and each copy of a large picture
// raises the peak memory by its size. Null when the file cannot be read.
inline QImage read(const QString& file, QSize scaledSize = {}) {
    QImageReader reader(file, "png");
    reader.setAutoDetectImageFormat(false);
    if (scaledSize.isValid()) reader.setScaledSize(scaledSize);
    QImage image = reader.read();
    if (image.hasAlphaChannel()) image.convertTo(QImage::Format_ARGB32_Premultiplied);
    return image;
}

} // namespace PngFile
