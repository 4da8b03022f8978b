/*
 * Encodes the text once, in the constructor, into a square of modules kept row by row, and paints
 * from that copy each time. A text that cannot be encoded leaves the width at 0, and painting then
 * stops after the white ground.
 */
#include "ui/ui_utils/qr_code_view.h"

#include "platform/logging.h"
#include "ui/ui_utils/theme.h"

#include <QPainter>
#include <cmath>
#include <memory>
#include <qrencode.h>

QrCodeView::QrCodeView(const QString& text, QWidget* parent) : QWidget(parent), m_text(text) {
    setObjectName(QStringLiteral("qrCode"));
    const QByteArray utf8 = text.toUtf8();
    // The library allocates the code, so its own free function must release it; the 0 lets it pick
    // the smallest version that fits.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(int(utf8.size()), reinterpret_cast<const unsigned char*>(utf8.data()), 0,
                          QR_ECLEVEL_M),
        &QRcode_free);
    if (!code) {
        qCWarning(lcUi) << "QR code not made for a text of" << utf8.size() << "bytes";
        return;
    }
    m_width = code->width;
    m_modules.resize(m_width * m_width);
    for (int i = 0; i < m_modules.size(); ++i)
        m_modules[i] = code->data[i] & 1; // bit 0: dark module
}

void QrCodeView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Theme::white);
    if (m_width == 0) return;
    // Work in device pixels: module edges are rounded there, never scaled afterwards.
    const double ratio = p.device()->devicePixelRatioF();
    p.scale(1 / ratio, 1 / ratio);
    const double side = std::min(width(), height()) * ratio;
    const double left = (width() * ratio - side) / 2;
    const double top = (height() * ratio - side) / 2;
    const double module = side / (m_width + 2 * quietZone);
    const auto edge = [module](double origin, int index) {
        // With 21 modules in 110 device pixels a module is 4.4 wide: edges 8.8, 13.2 and 17.6
        // round to 9, 13 and 18. Neighbours share an edge, so no gap or overlap appears.
        return int(std::lround(origin + (index + quietZone) * module));
    };
    for (int y = 0; y < m_width; ++y) {
        const int y0 = edge(top, y), y1 = edge(top, y + 1);
        for (int x = 0; x < m_width; ++x) {
            if (!isDark(x, y)) continue;
            const int x0 = edge(left, x), x1 = edge(left, x + 1);
            p.fillRect(x0, y0, x1 - x0, y1 - y0, Theme::black);
        }
    }
}
