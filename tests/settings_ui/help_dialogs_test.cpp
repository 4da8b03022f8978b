// The slashing notice and the tutorial with its wrapping pager.
#include "settings_fixture.h"

#include "ui/screens/alert/main/show_slashed_alert.h"
#include "ui/screens/alert/new/show_new_help_alert.h"
#include "ui/screens/alert/new/show_new_help_widget.h"
#include "ui/ui_utils/accessibility.h"
#include "ui/ui_utils/screen_utils.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

namespace {

// Drives two dialogs over a home screen that SetUp has already opened and drained, so the home
// route alone is left when either closes. The slashing notice is read once and closed; the
// tutorial is turned by clicks and by arrow keys. Its strip moves on the fixture's scheduler, so
// the tests step time by the millisecond and read the page index, the page label and the scroll
// offset at chosen moments. The index counts from 0, the labels and object names from 1.
class HelpDialogs : public SettingsFixture {
protected:
    void SetUp() override {
        SettingsFixture::SetUp();
        openHome();
        drain();
    }
    // Looks the widget up by object name after the dialog has settled. A pointer from an earlier
    // opening must not be used once that dialog is closed; call this again and take the new one.
    ShowNewHelpWidget* openTutorial() {
        ShowNewHelpAlert::showNewHelpAlert();
        settle();
        return find<ShowNewHelpWidget>(QStringLiteral("newHelpWidget"));
    }
};

TEST_F(HelpDialogs, SlashedNoticeShowsItsFixedTextsAndCloses) {
    ShowSlashedAlert::showSlashedAlert();
    settle();
    ASSERT_EQ(topRoute(), QStringLiteral("slashedAlert"));
    EXPECT_EQ(textOf(QStringLiteral("slashedTitle")),
              QStringLiteral("Your security deposit has\n been slashed."));
    EXPECT_EQ(textOf(QStringLiteral("slashedRemainingCaption")),
              QStringLiteral("Remaining security deposit"));
    EXPECT_EQ(textOf(QStringLiteral("slashedRemaining")), QStringLiteral("0"));
    EXPECT_EQ(textOf(QStringLiteral("slashedReason")),
              QStringLiteral("You were found to have acted maliciously as an operator. Your "
                             "security deposit has been slashed as a penalty."));
    // The texts are compared whole, so the two spaces after "contact" here and the line break
    // inside the title are part of what is expected.
    EXPECT_EQ(textOf(QStringLiteral("slashedAdvice")),
              QStringLiteral("You can contact  Ombrix team or choose to quit operator in the "
                             "settings."));
    picture(QStringLiteral("slashed_dialog"));
    click(find<QPushButton>(QStringLiteral("slashedClose")));
    EXPECT_EQ(routeNames(), QStringList{Routes::home});
}

TEST_F(HelpDialogs, TutorialPagerWrapsBothWaysAndScrollsInThreeHundredMs) {
    ShowNewHelpWidget* tutorial = openTutorial();
    ASSERT_TRUE(tutorial);
    // One page's width in scaled pixels. Page index i comes to rest at offset i * page, so page 5
    // rests at 4 * page.
    const int page = ScreenUtils::px(ShowNewHelpWidget::pageWidth);
    EXPECT_EQ(textOf(QStringLiteral("newHelpPageNumber")), QStringLiteral("1"));
    EXPECT_EQ(textOf(QStringLiteral("newHelpText1")),
              QStringLiteral("To begin, deposit BTC to support transactions processed on the "
                             "bridge."));
    EXPECT_EQ(textOf(QStringLiteral("newHelpText3")),
              QStringLiteral("You will need to stake 1 BTC for security deposit if you "
                             "haven\u2019t done it before."));
    picture(QStringLiteral("tutorial_page1"));

    // Left from page 1 is page 5: the strip scrolls the whole way, eased at both ends.
    click(find<QWidget>(QStringLiteral("newHelpPrevious")));
    // Index and label change with the click itself, before the scheduler has moved the strip.
    EXPECT_EQ(tutorial->pageIndex(), 4);
    EXPECT_EQ(textOf(QStringLiteral("newHelpPageNumber")), QStringLiteral("5"));
    // 50 of 300 ms is a sixth of the time, so a linear scroll would have covered 4 * page / 6 by
    // now. With pages 600 pixels wide that is 400: the offset must be under it, yet above 0 to
    // show that the strip has started.
    scheduler.advance(50);
    const int early = tutorial->scrollOffset();
    EXPECT_GT(early, 0);
    EXPECT_LT(early, 4 * page / 6) << "ease-in: slower than linear at the start";
    // 50 + 249 = 299 ms, when the strip must still be short of its end; the one millisecond after
    // it must land exactly on 4 * page. Together they pin the duration at 300 ms.
    scheduler.advance(249);
    EXPECT_LT(tutorial->scrollOffset(), 4 * page);
    scheduler.advance(1);
    EXPECT_EQ(tutorial->scrollOffset(), 4 * page);
    picture(QStringLiteral("tutorial_page5"));

    // Right from page 5 is page 1, and back at the start.
    click(find<QWidget>(QStringLiteral("newHelpNext")));
    EXPECT_EQ(tutorial->pageIndex(), 0);
    scheduler.advance(300);
    EXPECT_EQ(tutorial->scrollOffset(), 0);

    // Five steps right come round to page 1.
    for (int i = 1; i <= 5; ++i) {
        // Steps 1 to 4 give indexes 1 to 4, and step 5 gives 5 % 5 = 0. Each step gets its full
        // 300 ms, or the offset would be read while the strip is still moving.
        click(find<QWidget>(QStringLiteral("newHelpNext")));
        scheduler.advance(300);
        EXPECT_EQ(tutorial->pageIndex(), i % 5);
        EXPECT_EQ(tutorial->scrollOffset(), (i % 5) * page);
    }

    // Every opening starts on page 1.
    click(find<QWidget>(QStringLiteral("newHelpNext")));
    // Closed from page 2 with no scheduler time given to the turn, so a new opening would show it
    // if the page or the scroll were carried over.
    click(find<QWidget>(QStringLiteral("alertClose")));
    EXPECT_EQ(routeNames(), QStringList{Routes::home});
    tutorial = openTutorial();
    EXPECT_EQ(tutorial->pageIndex(), 0);
    EXPECT_EQ(tutorial->scrollOffset(), 0);
    EXPECT_EQ(textOf(QStringLiteral("newHelpPageNumber")), QStringLiteral("1"));
}

TEST_F(HelpDialogs, ArrowKeysTurnThePagesAndOnlyThePageInViewIsInTheTree) {
    // Keyboard focus needs an active window, and the keys below go to whichever widget holds it.
    QApplication::setActiveWindow(app.get());
    ShowNewHelpWidget* tutorial = openTutorial();
    ASSERT_TRUE(tutorial);
    // Gives the numbers, from 1 and ascending, of the pages whose text is in the accessibility
    // tree, so a result can be compared with a plain list.
    const auto pagesInTree = [&] {
        QList<int> pages;
        for (int i = 1; i <= 5; ++i)
            if (Accessibility::inTree(find<QWidget>(QStringLiteral("newHelpText%1").arg(i))))
                pages << i;
        return pages;
    };
    // Sends the key to the window and not to a chosen widget, so it takes the same way through the
    // focus as a real key press.
    const auto key = [&](Qt::Key k) { QTest::keyClick(app->windowHandle(), k); };
    EXPECT_EQ(pagesInTree(), QList<int>{1});
    auto* next = find<QWidget>(QStringLiteral("newHelpNext"));
    EXPECT_EQ(Accessibility::description(next),
              QStringLiteral("Page 1 of 5: To begin, deposit BTC to support transactions "
                             "processed on the bridge."));

    key(Qt::Key_Right);
    EXPECT_EQ(tutorial->pageIndex(), 1);
    EXPECT_EQ(pagesInTree(), (QList<int>{1, 2})) << "both show while the strip moves";
    scheduler.advance(300);
    EXPECT_EQ(pagesInTree(), QList<int>{2});
    // The same arrow widget as before the turn: its description has to be renewed with the page,
    // not set once at opening.
    EXPECT_TRUE(Accessibility::description(next).startsWith(QStringLiteral("Page 2 of 5: Click")))
        << "the arrows say the page now in view";
    EXPECT_EQ(Accessibility::name(find<QWidget>(QStringLiteral("newHelpPageNumber"))),
              QStringLiteral("Page 2 of 5"));

    // Left twice from page 2 wraps to page 5, from wherever the focus is in the dialog.
    find<QWidget>(QStringLiteral("alertClose"))->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Left);
    // Pressed before the first turn has had any time, so a turn must be accepted while another is
    // under way: index 1 goes to 0, then wraps to 4. One 300 ms step is then enough to settle on
    // page 5.
    key(Qt::Key_Left);
    scheduler.advance(300);
    EXPECT_EQ(tutorial->pageIndex(), 4);
    EXPECT_EQ(pagesInTree(), QList<int>{5});
    picture(QStringLiteral("tutorial_page5_by_keys"));
}

} // namespace
