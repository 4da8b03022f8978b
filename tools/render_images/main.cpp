// Renders one SVG drawing to a PNG at a multiple of its nominal size.
// Usage: render_images <input.svg> <output.png> [scale]

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

namespace {

int svgWarnings = 0;

// Qt warns about drawings it cannot fully resolve; such a drawing fails the build.
void countSvgWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtDebugMsg && type != QtInfoMsg && context.category &&
        qstrncmp(context.category, "qt.svg", 6) == 0)
        ++svgWarnings;
    std::fprintf(stderr, "%s\n", qPrintable(message));
}

int fail(const QString& message) {
    std::fprintf(stderr, "render_images: %s\n", qPrintable(message));
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    // The drawings hold no text, so raster painting needs no application object and no display.
    qInstallMessageHandler(countSvgWarnings);
    QCoreApplication app(argc, argv);

    const QStringList args = app.arguments();
    if (args.size() < 3 || args.size() > 4)
        return fail(QStringLiteral("usage: render_images <input.svg> <output.png> [scale]"));
    const QString input = args.at(1);
    const QString output = args.at(2);
    double scale = 2.0;
    if (args.size() == 4) {
        bool ok = false;
        scale = args.at(3).toDouble(&ok);
        if (!ok || scale <= 0.0 || scale > 16.0)
            return fail(QStringLiteral("bad scale '%1'").arg(args.at(3)));
    }

    QSvgRenderer renderer(input);
    if (!renderer.isValid()) return fail(QStringLiteral("cannot read SVG %1").arg(input));
    const QSize nominal = renderer.defaultSize();
    if (nominal.isEmpty()) return fail(QStringLiteral("%1 has no width and height").arg(input));

    const QSize pixels(qRound(nominal.width() * scale), qRound(nominal.height() * scale));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
    }
    if (svgWarnings > 0)
        return fail(QStringLiteral("%1 uses SVG features that Qt cannot draw").arg(input));

    if (!QDir().mkpath(QFileInfo(output).absolutePath()))
        return fail(QStringLiteral("cannot create the folder of %1").arg(output));
    if (!image.save(output, "PNG")) return fail(QStringLiteral("cannot write %1").arg(output));
    return 0;
}
