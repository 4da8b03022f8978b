/*
 * Works the real window by keyboard, mouse and the accessibility interface, and checks that all
 * three agree on what a control is, where the focus lies and what can be reached. Keys go to the
 * native window and not to a widget, so the focus decides who receives them. That makes the active
 * window and a settled layout preconditions of the checks. The tests put dialogs of their own
 * making over the welcome or login screen and count clicks in local variables, which the handlers
 * capture by reference. Toasts run on the fixture's fake clock, whereas clicks and keys are
 * delivered at once.
 */
#include "alert_watch.h"
#include "main/my_app.h"
#include "qt_printers.h"
#include "ui/ui_utils/accessibility.h"
#include "ui/ui_utils/card.h"
#include "ui/ui_utils/clickable.h"
#include "ui/ui_utils/focus_ring.h"
#include "ui/ui_utils/image_util.h"
#include "ui/ui_utils/pill_button.h"
#include "ui/ui_utils/toast_overlay.h"
#include "ui/widgets/open_dialog.h"
#include "ui/widgets/route_stack.h"
#include "ui_fixture.h"

#include "common/toast.h"

#include <QAccessibleActionInterface>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Adds keyboard access to the window of UiFixture. window() and press() dereference app, so
// openApp() or reachLogin() must have run before either is used.
class KeyboardAccess : public UiFixture {
protected:
    // The login screen with its own focus, the window active as a keyboard user's is.
    void reachLogin() {
        // The ASSERT at the end returns without a value on failure, so this helper has to stay
        // void.
        openApp();
        // A widget reports hasFocus() only while its window is the active one, so without this
        // line the focus checks would fail whatever the code does.
        QApplication::setActiveWindow(app.get());
        // A lone Shift types nothing and moves no focus, but it counts as use of the keyboard.
        // After mouse use a new route's page would keep the focus for itself, as the end of the
        // focus test shows.
        QTest::keyClick(window(), Qt::Key_Shift);
        routes()->replaceAllNamed(Routes::login);
        settle();
        ASSERT_EQ(routes()->routeNames(), QStringList{Routes::login});
    }
    // The native handle exists once the window has been shown. Keys sent to it take Qt's normal
    // way to the focus widget, where a key sent straight to a widget would skip that choice.
    QWindow* window() const { return app->windowHandle(); }
    void press(Qt::Key key) { QTest::keyClick(window(), key); }
};

// Puts two labels and a real button side by side and demands the same behaviour of them: same
// role, a name, and one run for each activation. The counters tell which piece reacted and how
// often.
TEST_F(KeyboardAccess, ClickablePiecesAreButtonsThatKeysAndAssistiveClientsPress) {
    openApp();
    QApplication::setActiveWindow(app.get());
    auto* card = new Card;
    auto* copy = new QLabel;
    auto* text = new QLabel(QStringLiteral("Log Out"));
    auto* pill = new PillButton(QStringLiteral("Confirm"));
    int copies = 0, texts = 0, pills = 0;
    // This label has no text to be named by, so the name is given here; the next attach() leaves
    // it out and relies on the label's own text.
    Clickable::attach(
        copy, [&] { ++copies; }, QStringLiteral("Copy address"));
    Clickable::attach(text, [&] { ++texts; });
    QObject::connect(pill, &QPushButton::clicked, [&] { ++pills; });
    for (QWidget* w :
         {static_cast<QWidget*>(copy), static_cast<QWidget*>(text), static_cast<QWidget*>(pill)})
        card->column()->addWidget(w);
    // The dimmed frame brings no close image, so the page holds no control besides the three under
    // test.
    openDialog(card, QStringLiteral("keys"), DialogFrame::dimmed(), Theme::noBarrier);
    settle();

    EXPECT_EQ(Accessibility::role(copy), QAccessible::Button) << "an image that acts is a button";
    EXPECT_EQ(Accessibility::name(copy), "Copy address");
    EXPECT_EQ(Accessibility::role(text), QAccessible::Button);
    EXPECT_EQ(Accessibility::name(text), "Log Out") << "a text names itself";
    EXPECT_EQ(Accessibility::role(pill), QAccessible::Button);
    EXPECT_EQ(Accessibility::name(pill), "Confirm");

    // runs is how often each piece must act on one press of the key. Enter on the number pad
    // arrives with KeypadModifier and has to count like Return, while Return with Control, or a
    // letter, must do nothing.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int runs;
    } keys[] = {
        {Qt::Key_Return, Qt::NoModifier, 1},      {Qt::Key_Enter, Qt::KeypadModifier, 1},
        {Qt::Key_Space, Qt::NoModifier, 1},       {Qt::Key_A, Qt::NoModifier, 0},
        {Qt::Key_Return, Qt::ControlModifier, 0},
    };
    for (const auto& k : keys) {
        // Cleared for each key, so a count of 1 comes from this key and not from an earlier row.
        copies = texts = pills = 0;
        for (QWidget* w : {static_cast<QWidget*>(copy), static_cast<QWidget*>(text),
                           static_cast<QWidget*>(pill)}) {
            // The key goes to the window, so moving the focus is what selects the piece being
            // tested.
            w->setFocus(Qt::TabFocusReason);
            QTest::keyClick(window(), k.key, k.modifiers);
        }
        EXPECT_EQ(copies, k.runs) << k.key;
        EXPECT_EQ(texts, k.runs) << k.key;
        // Leaves out just the pill's count for Space; both labels must still have run once.
        if (k.key != Qt::Key_Space) { // Space is Qt's own
            EXPECT_EQ(pills, k.runs) << k.key;
        }
    }

    // A held key activates once, as a button's does.
    copies = 0;
    copy->setFocus(Qt::TabFocusReason);
    QTest::keyPress(window(), Qt::Key_Return);
    // The last argument marks the event as an auto-repeat. The real press has already raised
    // copies to 1, and neither this repeat nor the release may add to it.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(copy, &repeat);
    QTest::keyRelease(window(), Qt::Key_Return);
    EXPECT_EQ(copies, 1);

    // An assistive client's press takes the same path.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(copy);
    ASSERT_TRUE(iface && iface->actionInterface());
    // The count runs on from the held key: 1 before this press, 2 after it, and 3 after the mouse
    // click below.
    iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(copies, 2);
    // A click still does, and takes no focus from where it was.
    text->setFocus(Qt::TabFocusReason);
    QTest::mouseClick(copy, Qt::LeftButton);
    EXPECT_EQ(copies, 3);
    EXPECT_TRUE(text->hasFocus());
}

// Follows the focus through one round trip: login field, dialog, back to the field, then the same
// route again after a mouse press. Each step relies on the focus the step before it left behind.
TEST_F(KeyboardAccess, FocusGoesToTheFirstControlOfANewRouteAndBackToTheOpener) {
    reachLogin();
    auto* code = find<QLineEdit>(QStringLiteral("codeInput"));
    ASSERT_TRUE(code);
    EXPECT_EQ(Accessibility::name(code), "Referral code");
    EXPECT_TRUE(code->hasFocus()) << "a new route gives the focus to its first control";
    EXPECT_EQ(Accessibility::name(app.get()), "Sign up / Sign in - Ombrix");
    EXPECT_EQ(Accessibility::role(app.get()), QAccessible::Window);
    press(Qt::Key_Tab);
    // After Tab the field still has the focus, yet the key has counted as keyboard use and so
    // brings up the ring.
    ASSERT_TRUE(code->hasFocus());
    ASSERT_TRUE(FocusRing::visibleRing()) << "a key moved the focus: the ring shows";
    shoot(QStringLiteral("a11y_focus_login"));

    // A dialog with a close image: its first control takes the focus, never its page, and Tab
    // cycles through its controls only.
    auto* card = new Card;
    auto* title = new QLabel(QStringLiteral("Deposit"));
    auto* ok = new PillButton(QStringLiteral("OK"));
    card->column()->addWidget(title);
    card->column()->addWidget(ok);
    // Opened with the default frame, which adds the close image that the Tab cycle below passes
    // through.
    QWidget* page = openDialog(card, QStringLiteral("focusDialog"));
    settle();
    EXPECT_EQ(Accessibility::role(page), QAccessible::Dialog);
    EXPECT_EQ(Accessibility::name(page), "Deposit") << "a dialog is named by its title";
    EXPECT_TRUE(ok->hasFocus());
    EXPECT_EQ(Accessibility::name(app.get()), "Sign up / Sign in - Ombrix")
        << "the window keeps the screen's name under a dialog";
    QStringList reached;
    // The dialog has two stops, so four Tabs make two full rounds. The focus starts on ok, hence
    // the first Tab wraps to alertClose. The pill has no object name and shows up as an empty
    // string.
    for (int i = 0; i < 4; ++i) {
        press(Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus && page->isAncestorOf(focus)) << "Tab left the dialog";
        reached << focus->objectName();
    }
    EXPECT_EQ(reached, (QStringList{"alertClose", "", "alertClose", ""}))
        << reached.join(",").toStdString();
    EXPECT_EQ(Accessibility::name(page->findChild<QWidget*>("alertClose")), "Close");

    press(Qt::Key_Escape);
    settle();
    EXPECT_EQ(routes()->routeNames(), QStringList{Routes::login}) << "Escape closes it";
    EXPECT_TRUE(code->hasFocus()) << "the focus is back where it was";

    // A mouse user never sees the ring, nor a field waiting on a new screen: its page holds
    // the focus until a key is used.
    QTest::mousePress(top(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(FocusRing::visibleRing());
    // Replaces the route with a fresh page of the same name, so the starting focus is chosen anew,
    // this time after mouse use.
    routes()->replaceAllNamed(Routes::login);
    settle();
    EXPECT_TRUE(top()->hasFocus());
    press(Qt::Key_Tab);
    // Looked up again because code pointed into the page that was replaced.
    EXPECT_TRUE(find<QLineEdit>(QStringLiteral("codeInput"))->hasFocus());
}

TEST_F(KeyboardAccess, WhatIsHiddenCoveredOrDecorationIsNeitherInTheTreeNorTheTabOrder) {
    reachLogin();
    auto* code = find<QLineEdit>(QStringLiteral("codeInput"));
    // Shows that the field is in the tree to begin with, so its absence under the dialog is the
    // dialog's doing.
    ASSERT_TRUE(Accessibility::inTree(code));
    // Kept now, because top() will return the dialog's page once that is open.
    QWidget* login = top();

    auto* card = new Card;
    QLabel* picture = ImageUtil::sizeImage(QStringLiteral("Star"), {20, 20});
    auto* hidden = new QLabel(QStringLiteral("Not now"));
    QLabel* copy = ImageUtil::sizeImage(QStringLiteral("copy"), {20, 20});
    // The handler is empty on purpose: being made clickable is what turns this picture into a
    // control, while the other picture stays decoration.
    Clickable::attach(
        copy, [] {}, QStringLiteral("Copy"));
    for (QWidget* w : {static_cast<QWidget*>(picture), static_cast<QWidget*>(hidden),
                       static_cast<QWidget*>(copy)})
        card->column()->addWidget(w);
    // A widget hidden explicitly stays hidden when its parent is shown, so opening the dialog does
    // not bring it back.
    hidden->hide();
    QWidget* page = openDialog(card, QStringLiteral("treeDialog"));
    settle();

    EXPECT_FALSE(Accessibility::inTree(code)) << "the route under the dialog is only drawn";
    EXPECT_TRUE(Accessibility::state(login).invisible);
    EXPECT_TRUE(Accessibility::inTree(page));
    EXPECT_FALSE(Accessibility::inTree(picture)) << "decoration";
    EXPECT_FALSE(Accessibility::inTree(hidden)) << "hidden";
    EXPECT_TRUE(Accessibility::inTree(copy)) << "a picture made a control is a button";
    EXPECT_EQ(Accessibility::role(copy), QAccessible::Button);
    // The close image and copy are the stops here, so three Tabs go past the point where the cycle
    // wraps, which is where the focus could slip to the page below.
    for (int i = 0; i < 3; ++i) {
        press(Qt::Key_Tab);
        EXPECT_NE(QApplication::focusWidget(), code);
    }

    closeDialog(card);
    settle();
    EXPECT_TRUE(Accessibility::inTree(code));
    EXPECT_FALSE(Accessibility::state(login).invisible);
}

TEST_F(KeyboardAccess, AnAlertIsNamedBeforeItAppearsAndEachNewMessageAppearsAgain) {
    openApp();
    EXPECT_EQ(Accessibility::role(overlay()), QAccessible::AlertMessage);
    // Has to be in place before the first toast, as it records the alert's name at each
    // appearance.
    AlertWatch heard(overlay());
    Toast::showLoading(QStringLiteral("Loading Docker.... "));
    Toast::showErrorToast(QStringLiteral("Network error"));
    // A loading toast without words still gets a name, "Loading", the third entry of the list
    // below.
    Toast::showLoading(QString());
    // A peer's long word gets invisible break points for the eye, not for the ear.
    const QString hash(40, QLatin1Char('a'));
    Toast::showErrorToast(hash);
    EXPECT_EQ(heard.spoken(),
              (QStringList{"Loading Docker.... ", "Network error", "Loading", hash}));
    EXPECT_FALSE(Accessibility::inTree(overlay()->findChild<QLabel*>("toastText")))
        << "the alert's name says the text once";
    Toast::dismiss();
    // The fade-out runs on fake time, which stands still until advanced; 400 ms is more than the
    // 200 ms a toast takes to fade.
    scheduler.advance(400);
    EXPECT_FALSE(Accessibility::inTree(overlay())) << "a gone toast is not in the tree";
}

// Opens a dialog whose button lies exactly under the control that opened it, then continues the
// opening gesture, first by mouse and then by key. inner counts presses of the new button and must
// rise only for a gesture begun after the dialog appeared.
TEST_F(KeyboardAccess, ADialogTakesNoPressThatBelongsToTheInputThatOpenedIt) {
    reachLogin();
    // An opener under which the dialog it opens puts a button: a big one over the whole middle.
    int inner = 0;
    // Turns null when the button is destroyed along with its dialog, and is set afresh each time
    // the opener is clicked.
    QPointer<QWidget> innerButton;
    auto* base = new Card;
    auto* opener = new PillButton(QStringLiteral("Open"));
    base->column()->addWidget(opener);
    QObject::connect(opener, &QPushButton::clicked, [&] {
        auto* button = new PillButton(QStringLiteral("Inner"));
        button->setFixedSize(900, 600);
        QObject::connect(button, &QPushButton::clicked, [&] { ++inner; });
        innerButton = button;
        openDialog(button, QStringLiteral("innerDialog"), DialogFrame::dimmed(), Theme::noBarrier);
    });
    openDialog(base, QStringLiteral("baseDialog"));
    settle();
    // Taken after settle(), when the layout is final. The app is the top-level window here, so its
    // coordinates are those pointerDoubleClick() expects.
    const QPoint at = opener->mapTo(app.get(), opener->rect().center());

    // A double click 150 ms apart: the second click lands on the new dialog's button.
    pointerDoubleClick(at, 150, [&] {
        ASSERT_TRUE(innerButton);
        ASSERT_EQ(app->childAt(at), innerButton.data()) << "the button lies under the opener";
    });
    // The first click opened the dialog and the second fell within the double-click time, so the
    // button stays unpressed and the dialog stays open.
    EXPECT_EQ(inner, 0);
    EXPECT_EQ(routes()->routeNames().last(), "innerDialog");
    // A click of its own, after the double-click interval, presses it.
    QTest::mouseClick(innerButton, Qt::LeftButton);
    EXPECT_EQ(inner, 1);
    closeDialog(innerButton);
    settle();

    // Enter held on the opener: its repeats and its release do not press the button that now
    // has the focus; a new press does.
    opener->setFocus(Qt::TabFocusReason);
    // Return acts on the press, not the release, so the dialog is open and its button focused
    // before the key comes up.
    QTest::keyPress(window(), Qt::Key_Return);
    ASSERT_TRUE(innerButton && innerButton->hasFocus());
    for (int i = 0; i < 3; ++i) {
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"),
                         true);
        // Sent straight to the new button, the place where repeats of a held key would arrive once
        // the focus has moved.
        QApplication::sendEvent(innerButton, &repeat);
    }
    QTest::keyRelease(window(), Qt::Key_Return);
    EXPECT_EQ(inner, 1);
    QTest::keyClick(window(), Qt::Key_Return);
    EXPECT_EQ(inner, 2);
}

} // namespace
