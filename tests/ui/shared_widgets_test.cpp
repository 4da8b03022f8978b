/*
 * Checks the shared widgets by their results: the colours of drawn pixels, sizes, the list of open
 * routes and the values an animation hands out. Paint tests go through drawn(), which grabs a
 * widget on a black page, so a pixel tells fill, track and cut-off corner apart. Dialog tests
 * start from the welcome route, click at chosen points and then compare the route names. The
 * animation moves only when the fixture's scheduler is advanced, so its end can be pinned to the
 * millisecond.
 */
#include "common/navigator.h"
#include "main/my_app.h"
#include "ui/ui_utils/card.h"
#include "ui/ui_utils/chip.h"
#include "ui/ui_utils/image_util.h"
#include "ui/ui_utils/pill_button.h"
#include "ui/ui_utils/rounded_progress_bar.h"
#include "ui/ui_utils/scheduler_animation.h"
#include "ui/ui_utils/screen_utils.h"
#include "ui/ui_utils/theme.h"
#include "ui/widgets/alert_close_bg.h"
#include "ui/widgets/open_dialog.h"
#include "ui/widgets/route_stack.h"
#include "ui_fixture.h"

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <functional>

namespace {

// The widget drawn on a black page, so its own corners show.
QImage drawn(QWidget* widget) {
    QWidget page;
    Theme::setRole(&page, "window");
    // Leaves a margin of 10 on each side: a widget of 120 by 60 gets a page of 140 by 80 and is
    // cut out again from (10, 10).
    page.resize(widget->size() + QSize(20, 20));
    widget->setParent(&page);
    widget->move(10, 10);
    // The rectangle is in widget units while the image is in pixels; the two match at a device
    // pixel ratio of 1.
    const QImage image = page.grab().toImage().copy(QRect(QPoint(10, 10), widget->size()));
    // The page is a local and would delete its children on return. The caller still owns the
    // widget, so it must be taken out first.
    widget->setParent(nullptr);
    return image;
}

// The middle lies away from the rounded corners, so it shows the fill. A widget with text could
// show part of a letter there, which is why the callers use empty strings.
QColor centreOf(QWidget* widget) {
    const QImage image = drawn(widget);
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// In the widget's own coordinates, as clickAt() takes them.
QPoint centre(QWidget* widget) {
    return {widget->width() / 2, widget->height() / 2};
}

// The look comes from the role alone: a misspelt role or selector leaves the default look.
TEST_F(UiFixture, EachRolePaintsItsColour) {
    // Holds a factory instead of a widget, so each widget is made inside its own round of the loop
    // and is gone before the next one.
    struct Case {
        const char* name;
        std::function<QWidget*()> make;
        QColor expected;
    };
    const Case cases[] = {
        {"card", [] { return new Card; }, Theme::white},
        {"setup card", [] { return new Card(Card::setupSize); }, Theme::white},
        {"primary", [] { return new PillButton(QString()); }, Theme::brand},
        {"secondary", [] { return new PillButton(QString(), PillButton::Tone::Secondary); },
         Theme::page},
        {"inactive page button",
         [] {
             return new PillButton(QString(), PillButton::Tone::Inactive, PillButton::Shape::Page);
         },
         Theme::inactive},
        {"grey chip", [] { return new Chip(QString()); }, Theme::page},
        {"white chip", [] { return new Chip(QString(), Chip::Tone::White); }, Theme::white},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Sole owner of the widget; drawn() hands it back without a parent, so it is deleted once.
        std::unique_ptr<QWidget> widget(c.make());
        // Without text a widget may come out very flat. Enlarged to 120 by 60, its sampled centre
        // (60, 30) is well clear of the edges.
        if (widget->height() < 20) widget->resize(120, 60);
        EXPECT_EQ(centreOf(widget.get()), c.expected);
    }
}

TEST_F(UiFixture, CardAndButtonSizesAreInDesignUnitsWithRoundCorners) {
    Card card(Card::withdrawSize);
    EXPECT_EQ(card.size(), QSize(ScreenUtils::px(600), ScreenUtils::px(600)));
    EXPECT_EQ(card.column()->contentsMargins(), QMargins(40, 40, 40, 40));
    // A square corner would show the card's white at (1, 1); black means that the page shows
    // through there.
    EXPECT_EQ(drawn(&card).pixelColor(1, 1), Theme::black) << "the corners are rounded";

    PillButton button(QStringLiteral("Withdraw"));
    EXPECT_EQ(button.size(), QSize(ScreenUtils::px(150), ScreenUtils::px(70)));
    // Only the width differs from the default, 160 against 150 design units, so the check fails if
    // the new size is not applied.
    button.setDesignSize(PillButton::withdrawSize);
    EXPECT_EQ(button.size(), QSize(ScreenUtils::px(160), ScreenUtils::px(70)));
    EXPECT_EQ(drawn(&button).pixelColor(1, 1), Theme::black) << "a pill has round ends";
}

// The fill is a plain bar clipped to the track: its end stays square, only the track is round.
TEST_F(UiFixture, ProgressBarFillsFromTheLeftClippedToTheRoundedTrack) {
    RoundedLinearProgressIndicator bar(Theme::page, Theme::brand, 15);
    bar.resize(200, 30);
    // Half of 200 puts the end of the fill at x = 100. The samples at 97 and 103 lie close on
    // either side of it and near the top edge, where a rounded end would already have given way to
    // the track's colour.
    bar.setValue(0.5);
    const QImage image = drawn(&bar);
    EXPECT_EQ(image.pixelColor(97, 2), Theme::brand) << "the fill's end is not rounded";
    EXPECT_EQ(image.pixelColor(103, 2), Theme::page);
    EXPECT_EQ(image.pixelColor(0, 0), Theme::black) << "the track's corner clips the fill";
    EXPECT_EQ(image.pixelColor(190, 15), Theme::page);
}

TEST_F(UiFixture, ChangingTheRoleRepaintsAndTextRolesColourTheText) {
    // The braces matter: with round ones, PillButton button(QString()) would be read as the
    // declaration of a function.
    PillButton button{QString()};
    EXPECT_EQ(centreOf(&button), Theme::brand);
    button.setTone(PillButton::Tone::Inactive);
    EXPECT_EQ(Theme::role(&button), "inactive");
    EXPECT_EQ(centreOf(&button), Theme::inactive);

    const std::pair<const char*, QColor> textRoles[] = {
        {"error", Theme::error}, {"warning", Theme::warning}, {"muted", Theme::muted}};
    for (const auto& [role, colour] : textRoles) {
        QLabel label(QStringLiteral("text"));
        Theme::setRole(&label, role);
        // Style rules reach a widget when it is polished, normally at its first show. This label
        // is never shown, so without the call its palette would still be the default one.
        label.ensurePolished();
        EXPECT_EQ(label.palette().color(QPalette::WindowText), colour) << role;
    }
}

// Starts each test with the window open on the welcome route "/", so the lists of route names
// begin there.
class DialogFrameTest : public UiFixture {
protected:
    void SetUp() override {
        // Runs first because it installs the fake scheduler, processes and store that the window
        // then works with.
        UiFixture::SetUp();
        // Set before the window is built, so the very first read already fails.
        store.failOn("read"); // keeps the start-up walk on the welcome screen
        openApp();
    }
    // The object name lets a test find the card again within the page that openDialog() returns.
    QWidget* content() {
        auto* card = new Card;
        card->setObjectName("content");
        return card;
    }
    void clickAt(QWidget* widget, QPoint point) {
        QTest::mouseClick(widget, Qt::LeftButton, {}, point);
        // Lets a closing page finish and be deleted, so the route names can be read directly
        // afterwards. A page closed by the click must not be used any more.
        settle();
    }
};

TEST_F(DialogFrameTest, AlertCloseFrameClosesOnlyThroughItsCloseImage) {
    QWidget* page = openDialog(content(), "someAlert");
    settle();
    // Ends the test here if the default frame is of another class, before the casts below rely on
    // it.
    ASSERT_TRUE(dynamic_cast<AlertCloseBg*>(page));
    EXPECT_EQ(routes()->routeNames(), (QStringList{"/", "someAlert"}));
    EXPECT_EQ(page->objectName(), "someAlert");
    EXPECT_EQ(static_cast<DimmedPage*>(page)->barrier(), Theme::dialogBarrier);
    EXPECT_DOUBLE_EQ(static_cast<DimmedPage*>(page)->pageStyle().dim, Theme::dialogDim);

    // A point near the page's corner, beside the card.
    clickAt(page, {5, 5});
    EXPECT_EQ(routes()->routeNames(), (QStringList{"/", "someAlert"})) << "a tap beside stays";
    clickAt(page->findChild<QLabel*>("alertClose"), {5, 5});
    EXPECT_EQ(routes()->routeNames(), QStringList{"/"});
}

// Runs the same clicks with closing on a tap beside switched off and on. The tap on the content
// must leave two routes both times; the tap beside leaves two in the first round and one in the
// second.
TEST_F(DialogFrameTest, BareDimmedPageClosesOnATapBesideOnlyWhenMadeSo) {
    for (const bool closes : {false, true}) {
        SCOPED_TRACE(closes);
        QWidget* page =
            openDialog(content(), "question", DialogFrame::dimmed({Theme::popupDim, closes}),
                       Theme::noBarrier);
        settle();
        ASSERT_TRUE(page);
        EXPECT_FALSE(page->findChild<QLabel*>("alertClose"));
        EXPECT_EQ(static_cast<DimmedPage*>(page)->barrier().alpha(), 0);
        QWidget* box = page->findChild<QWidget*>("content");
        clickAt(box, centre(box));
        EXPECT_EQ(routes()->routeNames().size(), 2) << "a tap on the content never closes";
        clickAt(page, {5, 5});
        EXPECT_EQ(routes()->routeNames().size(), closes ? 1 : 2);
        // In the first round the dialog is still open and has to be closed by hand, otherwise the
        // second would start with a route too many.
        if (!closes) closeTopRoute();
        settle();
        EXPECT_EQ(routes()->routeNames(), QStringList{"/"});
    }
}

TEST_F(UiFixture, SchedulerAnimationEndsExactlyAtItsDurationOnVirtualTime) {
    SchedulerAnimation animation;
    QList<double> values;
    int finished = 0;
    animation.start(
        0, 600, 300, QEasingCurve::InOutCubic, [&](double v) { values << v; }, [&] { ++finished; });
    // Stops one millisecond short of the 300, so the next advance of 1 shows that the end value
    // and the finish call come exactly on time.
    scheduler.advance(299);
    ASSERT_FALSE(values.isEmpty());
    EXPECT_LT(values.last(), 600);
    EXPECT_EQ(finished, 0);
    EXPECT_TRUE(animation.isRunning());
    scheduler.advance(1);
    EXPECT_EQ(values.last(), 600);
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(animation.isRunning());
    // This easing curve never overshoots, so the values may not go back at any step.
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    // More than 10 values within 300 ms means steps of about 30 ms or less.
    EXPECT_GT(values.size(), 10) << "steps of a frame, not one jump";

    // A restart takes over from where it is; a stop ends it without finishing.
    values.clear();
    animation.start(
        600, 0, 300, QEasingCurve::Linear, [&](double v) { values << v; }, [&] { ++finished; });
    scheduler.advance(100);
    // Begins at the last value handed out, about 400 after 100 of 300 ms on the way from 600 to 0.
    // The run it replaces must not report an end.
    animation.start(
        values.last(), 600, 300, QEasingCurve::Linear, [&](double v) { values << v; },
        [&] { ++finished; });
    scheduler.advance(150);
    animation.stop();
    const qsizetype seen = values.size();
    // Far beyond the 150 ms that were left, so a timer that survived stop() would add values.
    // finished still holds the 1 of the very first run.
    scheduler.advance(1000);
    EXPECT_EQ(values.size(), seen);
    EXPECT_EQ(finished, 1);
}

} // namespace

namespace {

// At scale 1 a drawing comes from its plain raster; the @2x one is for larger scales only, and
// a full-window picture has none.
TEST_F(UiFixture, DrawingsPickTheRasterOfTheScale) {
    // The first path below is chosen by the screen's own scale, so the expectation holds only on a
    // screen of low density.
    ASSERT_LT(qApp->devicePixelRatio(), 1.5);
    EXPECT_TRUE(ImageUtil::path(QStringLiteral("Close")).endsWith("/images/Close.png"));
    EXPECT_TRUE(ImageUtil::path(QStringLiteral("Close"), 2).endsWith("/images/Close@2x.png"));
    // Asked for scale 2, it falls back to the plain file because this picture has no larger one.
    EXPECT_TRUE(ImageUtil::path(QStringLiteral("init_bg"), 2).endsWith("/images/init_bg.png"));
    EXPECT_EQ(ImageUtil::pixmap(QStringLiteral("Close")).width(), 60) << "twice its 30 units";
}

} // namespace
