#pragma once

#include <QLabel>
#include <QPixmap>
#include <QSizeF>

// Image assets "images/<name>.png" in the asset folder, and "images/<name>@2x.png" (the same
// drawing at twice the pixels) for a screen at a scale factor above 1. The @2x raster is only
// read there, so a screen at scale 1 never holds it in memory.
class ImageUtil {
public:
    enum class Fit { Fill, Contain };

    // The raster for a device pixel ratio; the plain one where no @2x raster exists.
    static QString path(const QString& name, qreal devicePixelRatio = 1.0);
    // The raster for the application's device pixel ratio (its screens' highest).
    static QPixmap pixmap(const QString& name);
    // Decoded straight at pixelSize (stretched to it) and not cached: for a large picture
    // drawn at one size, whose full-size decoding would raise the peak memory by its size.
    static QPixmap pixmap(const QString& name, QSize pixelSize);
    // The same as an image, which may be made before a screen needs it.
    static QImage image(const QString& name, QSize pixelSize);
    // The picture's own size in pixels, read from its header; empty when it cannot be read.
    static QSize sourceSize(const QString& name);
    // Stretched over whatever space the parent gives it.
    static QLabel* assetImage(const QString& name, QWidget* parent = nullptr);
    // Drawn in a box of the given logical size.
    static QLabel* sizeImage(const QString& name, QSizeF size, Fit fit = Fit::Fill,
                             QWidget* parent = nullptr);
};
