/*
 * Checks the image and font files in the asset directory by loading them through Qt, the way an
 * application would. Images run as one parameterized test per table row, covering format, size,
 * visible content and, where a row gives one, the aspect ratio. The fonts share one test in two
 * stages: the files are registered first, and only then can lookups by family and weight find
 * them.
 */
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QImageReader>
#include <QStringList>

#include <gtest/gtest.h>

#include <ostream>

namespace {

// The macro has to expand to a string literal, because QStringLiteral accepts nothing else.
const QString assetDir = QStringLiteral(OMBRIX_TEST_ASSET_DIR);

struct ImageCase {
    const char* name;
    // Width over height of the box the screens draw it into; 0 where the screens only scale it.
    double aspect;
};

// Every image the screens ask for by name.
const ImageCase imageCases[] = {
    {"logo_main", 340.0 / 60.0},
    {"init_bg", 0},
    {"Close", 1},
    {"paste_icon", 0},
    {"copy", 0},
    {"Star", 0},
    {"secret", 0},
    {"status_icon", 0},
    {"status_icon_ok", 1},
    {"pending_icon", 1},
    {"wallet_icon", 0},
    {"about", 0},
    {"X", 0},
    {"Tel", 0},
    {"Dis", 0},
    {"Github", 0},
    {"setting", 0},
    {"resume", 0},
    {"start_operator", 0},
    {"add", 0},
    {"reduction", 0},
    {"ellipse", 0},
    {"up", 0},
    {"down", 0},
    {"arrow_3", 0},
    {"new_bg", 1368.0 / 580.0},
    {"balance_bg", 521.0 / 576.0},
    {"new_2", 0},
    {"new_3", 0},
    {"new_5", 0},
    {"BTC_icon", 0},
    {"tray_running", 1},
    {"tray_paused", 1},
    {"tray_not_running", 1},
    {"tray_daemon_ended", 1},
    {"tray_slashed", 1},
    {"tray_unreachable", 1},
};

// GoogleTest finds this overload by argument-dependent lookup and prints the name in failures
// instead of the raw bytes of the struct.
void PrintTo(const ImageCase& c, std::ostream* os) {
    *os << c.name;
}

class StagedImage : public ::testing::TestWithParam<ImageCase> {};

TEST_P(StagedImage, IsAVisiblePngOfTheRightShape) {
    const ImageCase c = GetParam();
    const QString path = assetDir + "/images/" + QString::fromLatin1(c.name) + ".png";
    // A missing file ends the test here, before the later checks add failures that only follow
    // from it.
    ASSERT_TRUE(QFile::exists(path)) << path.toStdString();

    QImageReader reader(path);
    EXPECT_EQ(reader.format(), QByteArray("png"));
    const QImage image = reader.read();
    ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
    EXPECT_GE(image.width(), 32);
    EXPECT_GE(image.height(), 32);

    // A drawing that failed to render comes out fully transparent.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    bool anyVisible = false;
    // Sampling every second pixel of every second row looks at about a quarter of the image, and
    // the scan stops at the first pixel that is not fully transparent.
    for (int y = 0; y < argb.height() && !anyVisible; y += 2) {
        for (int x = 0; x < argb.width(); x += 2) {
            if (qAlpha(argb.pixel(x, y)) > 0) {
                anyVisible = true;
                break;
            }
        }
    }
    EXPECT_TRUE(anyVisible) << c.name << " is blank";

    if (c.aspect > 0) {
        const double aspect = double(image.width()) / image.height();
        // The tolerance is one percent of the expected ratio. For logo_main, 340/60 is about
        // 5.667, so 680x120 passes, while 680x124, about 5.484, misses by more than the allowed
        // 0.057.
        EXPECT_NEAR(aspect, c.aspect, c.aspect * 0.01) << c.name << " would be distorted";
    }
}

INSTANTIATE_TEST_SUITE_P(Assets, StagedImage, ::testing::ValuesIn(imageCases),
                         [](const ::testing::TestParamInfo<ImageCase>& row) {
                             // The name becomes part of the test's name, so rows need unique names
                             // made of letters, digits and underscores.
                             return std::string(row.param.name);
                         });

TEST(StagedFonts, EveryWeightRegistersUnderOneFamily) {
    const QStringList files = {"Poppins-Regular.ttf", "Poppins-Medium.ttf", "Poppins-SemiBold.ttf",
                               "Poppins-Bold.ttf"};
    for (const QString& file : files) {
        const int id = QFontDatabase::addApplicationFont(assetDir + "/fonts/" + file);
        ASSERT_GE(id, 0) << file.toStdString() << " did not load";
        // Joining the families makes a file that registers a second one fail too, since the text
        // would then hold a separator.
        EXPECT_EQ(QFontDatabase::applicationFontFamilies(id).join('|').toStdString(), "Poppins")
            << file.toStdString();
    }
    EXPECT_TRUE(QFile::exists(assetDir + "/fonts/OFL.txt"));

    // Asking for a weight of "Poppins" must reach the file of that weight.
    const struct {
        QFont::Weight weight;
        const char* style;
    } weights[] = {{QFont::Normal, "Regular"},
                   {QFont::Medium, "Medium"},
                   {QFont::DemiBold, "SemiBold"},
                   {QFont::Bold, "Bold"}};
    for (const auto& w : weights) {
        QFont font(QStringLiteral("Poppins"));
        font.setWeight(w.weight);
        // QFont only holds the request; QFontInfo reports the font that was matched, so a fallback
        // family or a substituted weight shows up here.
        const QFontInfo info(font);
        EXPECT_EQ(info.family().toStdString(), "Poppins") << w.style;
        EXPECT_EQ(info.styleName().toStdString(), w.style);
        EXPECT_EQ(info.weight(), int(w.weight)) << w.style;
    }
}

} // namespace
