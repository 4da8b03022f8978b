/*
 * Decodes the QR codes in a picture with zbar and returns their texts, by turning the picture into
 * packed 8-bit grey rows and scanning those.
 */
#include "qr_decode.h"

#include <memory>
#include <zbar.h>

using namespace zbar;

QStringList decodeQrCodes(const QImage& picture) {
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    // zbar wants the rows packed, without Qt's line padding.
    QByteArray luminance;
    luminance.reserve(grey.width() * grey.height());
    for (int y = 0; y < grey.height(); ++y)
        luminance.append(reinterpret_cast<const char*>(grey.constScanLine(y)), grey.width());

    std::unique_ptr<zbar_image_scanner_t, decltype(&zbar_image_scanner_destroy)> scanner(
        zbar_image_scanner_create(), &zbar_image_scanner_destroy);
    // Switches every symbology off first; in the other order this would disable QR codes again.
    zbar_image_scanner_set_config(scanner.get(), ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
    zbar_image_scanner_set_config(scanner.get(), ZBAR_QRCODE, ZBAR_CFG_ENABLE, 1);
    std::unique_ptr<zbar_image_t, decltype(&zbar_image_destroy)> image(zbar_image_create(),
                                                                       &zbar_image_destroy);
    zbar_image_set_format(image.get(), zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(image.get(), unsigned(grey.width()), unsigned(grey.height()));
    // With no cleanup handler zbar neither copies nor frees the bytes, so luminance must outlive
    // the scan.
    zbar_image_set_data(image.get(), luminance.constData(), size_t(luminance.size()), nullptr);

    QStringList found;
    // Zero means nothing found and a negative value an error; both give an empty list.
    if (zbar_scan_image(scanner.get(), image.get()) <= 0) return found;
    // The symbols belong to the image, so their texts are copied out before it is destroyed.
    for (const zbar_symbol_t* symbol = zbar_image_first_symbol(image.get()); symbol;
         symbol = zbar_symbol_next(symbol))
        found << QString::fromUtf8(zbar_symbol_get_data(symbol),
                                   int(zbar_symbol_get_data_length(symbol)));
    return found;
}
