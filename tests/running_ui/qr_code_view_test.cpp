// The QR code drawing: it reads back as the text at every size and pixel ratio, with only
// pure black and white pixels (no blurred module edges).
#include "qr_decode.h"

#include "ui/ui_utils/qr_code_view.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

const QString address =
    QStringLiteral("tb1p5cyxnuxmeuwuvkwfem96lqzszd02n6xdcjrs20cac6yqjjwudpxqp3mvzv");

QImage render(QrCodeView& view, int side, double ratio) {
    view.resize(side, side);
    QImage image(QSize(side, side) * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::red); // any pixel the view leaves unpainted shows
    QPainter painter(&image);
    view.render(&painter);
    return image;
}

bool onlyBlackAndWhite(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (pixel != qRgb(0, 0, 0) && pixel != qRgb(255, 255, 255)) return false;
        }
    return true;
}

} // namespace

TEST(QrCodeView, ReadsBackAsTheTextAtEverySizeAndRatio) {
    QrCodeView view(address);
    ASSERT_GT(view.moduleCount(), 20);
    struct Case {
        int side;
        double ratio;
    };
    for (const Case c :
         {Case{90, 1}, Case{211, 1}, Case{211, 1.5}, Case{211, 2}, Case{500, 1.25}}) {
        SCOPED_TRACE(testing::Message() << c.side << " px at ratio " << c.ratio);
        const QImage image = render(view, c.side, c.ratio);
        EXPECT_TRUE(onlyBlackAndWhite(image));
        EXPECT_EQ(decodeQrCodes(image), QStringList{address});
    }
}
