/*
 * Drives the login screen of the real window by keyboard, mouse and clipboard, and checks where
 * the bridge's answer leads. A test sets the canned answer, opens the route, enters a code, moves
 * the fake scheduler past the 300 ms delay and then waits in real time for the reply. Results are
 * read from the route names, the labels, the toast overlay and the CommonInfoHelper singleton that
 * the screens share. The answer has to be set before the request goes out, but it may be set after
 * the window opens.
 */
#include "alert_watch.h"
#include "onboarding_fixture.h"
#include "screenshot.h"

#include "common/common_info_helper.h"
#include "main/my_app.h"
#include "network/apis/bridge_api_service.h"
#include "ui/screens/login/login_screen.h"
#include "ui/ui_utils/accessibility.h"
#include "ui/ui_utils/toast_overlay.h"
#include "ui/widgets/route_stack.h"

#include <QApplication>
#include <QClipboard>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>

#include <functional>

namespace {

// Serves both as the key of the canned answer and as the filter over recorded requests. A name the
// fixture has no answer for gets a JSON-RPC error with code -32601 instead.
const QString statusMethod = QStringLiteral("bridge_operatorInvitationStatus");

class LoginTest : public OnboardingFixture {
protected:
    // The ASSERT leaves only this helper when it fails, so the calling test runs on and meets a
    // null login().
    void openLogin() {
        openRoute(QStringLiteral("Login"));
        ASSERT_TRUE(login());
    }
    // Null whenever the topmost widget is of another class, for instance while the pasteCode
    // dialog lies over the login screen.
    LoginScreen* login() const { return qobject_cast<LoginScreen*>(top()); }
    QLineEdit* input() const { return find<QLineEdit>("codeInput"); }
    QLabel* reason() const { return find<QLabel>("invalidReason"); }
    // Focus is set first because a complete code drops it, so a second code in the same test would
    // otherwise start on an unfocused field.
    void type(const QString& text) {
        input()->setFocus();
        QTest::keyClicks(input(), text);
    }
    // Types a whole code and lets its status request and reply run.
    void submit(const QString& code) {
        // Taken before typing so that a repeated submit waits for its own request: with one call
        // already recorded, the wait below ends at two.
        const int before = bridgeCalls(statusMethod).size();
        type(code);
        // The delay runs on fake time and passes only here, whereas the reply travels in real time
        // and needs waitUntil.
        scheduler.advance(300);
        // A recorded request alone does not show that its reply was handled, so the wait also
        // lasts until the loading toast is gone.
        ASSERT_TRUE(waitUntil([&] {
            return bridgeCalls(statusMethod).size() > before &&
                   overlay()->kind() != ToastOverlay::Kind::Loading;
        }));
        settle();
    }
    // Wraps the result in a JSON-RPC success envelope. Tests that need an error or a malformed
    // body call answer() with the whole body instead.
    void answerStatus(const QJsonObject& result) {
        answer(statusMethod, {{"jsonrpc", "2.0"}, {"id", 1}, {"result", result}});
    }
    // Holds the button for 500 ms of fake time. The timer has to run between press and release,
    // since a release after 400 ms opens nothing.
    void longPress() {
        QLineEdit* field = input();
        QTest::mousePress(field, Qt::LeftButton);
        scheduler.advance(500);
        QTest::mouseRelease(field, Qt::LeftButton);
        settle();
    }
};

TEST_F(LoginTest, SixthCharacterSendsOneQuery300MsLaterAndAnInvalidCodeStays) {
    // Set to true beforehand so that the clearing done by the screen can be seen.
    CommonInfoHelper::instance().isLoggedOut = true;
    openLogin();
    EXPECT_FALSE(CommonInfoHelper::instance().isLoggedOut) << "cleared when the screen shows";
    shoot("login_empty");
    answerStatus({{"status", "invalid"}, {"message", "This invitation code has expired"}});

    type("AB12C");
    // Far longer than the 300 ms delay, so the silence comes from the missing sixth character and
    // not from a timer still running.
    scheduler.advance(5000);
    settle();
    EXPECT_TRUE(bridge.requests.isEmpty()) << "five characters send nothing";

    // "D" completes the code and "7" is the seventh character, which the field drops: AB12C
    // becomes AB12CD.
    type("D7");
    EXPECT_EQ(input()->text(), "AB12CD") << "input stops at six characters";
    EXPECT_FALSE(input()->hasFocus()) << "a complete code drops the focus";
    // Probes both sides of the limit: nothing is sent at 299 ms, and the one further millisecond
    // releases the query.
    scheduler.advance(299);
    settle();
    EXPECT_TRUE(bridge.requests.isEmpty());
    scheduler.advance(1);
    ASSERT_TRUE(waitUntil([&] { return login()->invalidReason() != ""; }));
    settle();
    const QList<QJsonObject> calls = bridgeCalls(statusMethod);
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].value("params").toArray(), QJsonArray{"AB12CD"});

    EXPECT_EQ(routes()->routeNames(), QStringList{"Login"});
    EXPECT_EQ(reason()->text(), "This invitation code has expired");
    // An invalid code must not reach the session, where the later registration would pick it up.
    EXPECT_EQ(CommonInfoHelper::instance().invitationCode, "");
    scheduler.advance(200);
    shoot("login_invalid");

    // Editing keeps the message until another answer replaces it.
    input()->setFocus();
    // Leaves five characters, so even 1000 ms sends no second query and the count below stays at
    // one.
    QTest::keyClick(input(), Qt::Key_Backspace);
    scheduler.advance(1000);
    settle();
    EXPECT_EQ(reason()->text(), "This invitation code has expired");
    EXPECT_EQ(bridgeCalls(statusMethod).size(), 1);
}

TEST_F(LoginTest, EachInvalidAnswerIsAnAlertSpokenAsItAppears) {
    openLogin();
    EXPECT_FALSE(reason()->isVisible()) << "nothing to read before an answer";
    // Starts watching while the label is still hidden, so the first appearance is counted as well.
    AlertWatch heard(reason());
    // The first two messages are equal on purpose: the label's text does not change between them,
    // so speech tied to a text change alone would miss the second.
    for (const char* message : {"Invitation code does not exist", "Invitation code does not exist",
                                "Invitation code has been revoked"}) {
        answerStatus({{"status", "invalid"}, {"message", message}});
        // The field stops at six characters, so the old code has to go before the same one can be
        // typed again.
        input()->clear();
        submit("AB12CD");
    }
    EXPECT_EQ(heard.spoken(),
              (QStringList{"Invitation code does not exist", "Invitation code does not exist",
                           "Invitation code has been revoked"}))
        << "the same answer again is spoken again";
    EXPECT_EQ(Accessibility::role(reason()), QAccessible::AlertMessage);
}

// One row of the table below: a bridge reply and the complete state expected after it, covering
// route, view, session fields and toast.
struct AnswerCase {
    const char* name;
    QByteArray body; // the whole reply body
    QString route;   // where the user ends up
    QString view;    // objectName of the view shown there
    QString operatorUuid;
    QString invitationCode;
    QString toast; // an error toast of the screen's own, if any
};

// Adds the row parameter to the existing fixture, so every row runs as a test of its own with its
// own SetUp and TearDown.
class LoginAnswers : public LoginTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(LoginAnswers, LeadWhereTheStatusSays) {
    const AnswerCase& c = GetParam();
    // The row's body is used whole, which lets rows carry an error or a result that is not an
    // object.
    answer(statusMethod, QJsonDocument::fromJson(c.body).object());
    openLogin();
    // A marker that shows whether the answer wrote the field. The row "registered" turns the
    // number 42 into "42", and the other rows expect the marker unchanged.
    CommonInfoHelper::instance().operatorUuid = "before";
    submit("XY34ZW");

    EXPECT_EQ(routes()->routeNames(), QStringList{c.route});
    // Stops here on null, because the next line dereferences the top widget.
    ASSERT_TRUE(top());
    EXPECT_TRUE(top()->findChild<QWidget*>(c.view)) << "expected view " << qPrintable(c.view);
    const CommonInfoHelper& session = CommonInfoHelper::instance();
    EXPECT_EQ(session.operatorUuid, c.operatorUuid);
    EXPECT_EQ(session.invitationCode, c.invitationCode);
    // An empty toast column rules out an error toast only; a toast of another kind would pass.
    if (c.toast.isEmpty()) {
        EXPECT_NE(overlay()->kind(), ToastOverlay::Kind::Error) << qPrintable(overlay()->text());
    } else {
        EXPECT_EQ(overlay()->kind(), ToastOverlay::Kind::Error);
        EXPECT_EQ(overlay()->text(), c.toast);
    }
    // The create view is the one that generates a wallet: twelve words, and a main address with
    // tb1p, the prefix of Taproot addresses on Bitcoin's test networks.
    if (c.view == QLatin1String("createWalletWidget")) {
        EXPECT_EQ(session.mnemonic.split(' ').size(), 12);
        EXPECT_TRUE(session.mainAddress.startsWith("tb1p"));
    } else {
        EXPECT_EQ(session.mnemonic, "") << "no wallet is generated outside status valid";
    }
}

// An unknown status such as "pending" still opens the import view and keeps the code, while a
// registered operator with a missing or empty operator_id stays on the login screen with no code
// kept. The row names become test name suffixes, so they must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(
    Statuses, LoginAnswers,
    ::testing::Values(
        AnswerCase{"registered",
                   R"({"result":{"status":"registered",
                       "addresses":{"operator_id":42,"auth_address":"tb1pregistered"}}})",
                   "initWallet", "importWalletWidget", "42", "XY34ZW", ""},
        AnswerCase{"valid", R"({"result":{"status":"valid"}})", "initWallet", "createWalletWidget",
                   "before", "XY34ZW", ""},
        AnswerCase{"unknownStatus", R"({"result":{"status":"pending"}})", "initWallet",
                   "importWalletWidget", "before", "XY34ZW", ""},
        AnswerCase{"registeredWithoutOperatorId",
                   R"({"result":{"status":"registered",
                       "addresses":{"auth_address":"tb1pregistered"}}})",
                   "Login", "codeField", "before", "", BridgeApiService::noOperatorIdText},
        AnswerCase{"registeredWithEmptyOperatorId",
                   R"({"result":{"status":"registered",
                       "addresses":{"operator_id":"","auth_address":"tb1pregistered"}}})",
                   "Login", "codeField", "before", "", BridgeApiService::noOperatorIdText},
        AnswerCase{"rpcError", R"({"error":{"code":-32000,"message":"down"}})", "Login",
                   "codeField", "before", "", ""},
        AnswerCase{"resultNotAnObject", R"({"result":"valid"})", "Login", "codeField", "before", "",
                   "Unexpected bridge reply: \"result\" is not an object"}),
    [](const ::testing::TestParamInfo<AnswerCase>& row) { return std::string(row.param.name); });

TEST_F(LoginTest, LongPressOffersTheFirstSixTrimmedCharactersOfTheClipboard) {
    answerStatus({{"status", "invalid"}, {"message", "no"}});
    openLogin();
    // Trimming leaves "xy34ZW99 trailing", whose first six characters are xy34ZW.
    QGuiApplication::clipboard()->setText("  \n xy34ZW99 trailing\n");

    longPress();
    ASSERT_EQ(routes()->routeNames(), (QStringList{"Login", "pasteCode"}));
    EXPECT_EQ(find<QLabel>("pasteCodeTitle")->text(), "Paste Code");
    EXPECT_EQ(find<QLabel>("pasteCodeText")->text(), "Do you want to paste this code xy34ZW ?");
    shoot("login_paste_code");
    QTest::mouseClick(find<QPushButton>("pasteCancel"), Qt::LeftButton);
    settle();
    EXPECT_EQ(routes()->routeNames(), QStringList{"Login"});
    EXPECT_EQ(input()->text(), "");

    // The paste key asks the same question instead of pasting the raw clipboard.
    input()->setFocus();
    QTest::keyClick(input(), Qt::Key_V, Qt::ControlModifier);
    settle();
    ASSERT_EQ(routes()->routeNames(), (QStringList{"Login", "pasteCode"}));
    QTest::mouseClick(find<QPushButton>("pasteCancel"), Qt::LeftButton);
    settle();
    EXPECT_EQ(input()->text(), "");

    // A short press is no long press.
    QTest::mousePress(input(), Qt::LeftButton);
    // 400 ms falls short of the 500 ms hold. The 1000 ms after the release would open the dialog
    // if the release had not ended the press.
    scheduler.advance(400);
    QTest::mouseRelease(input(), Qt::LeftButton);
    scheduler.advance(1000);
    settle();
    EXPECT_EQ(routes()->routeNames(), QStringList{"Login"});

    longPress();
    ASSERT_EQ(routes()->routeNames(), (QStringList{"Login", "pasteCode"}));
    // A triple click pastes once and leaves the login screen in place.
    clickRepeatedly(find<QPushButton>("pasteConfirm"), 3);
    settle();
    EXPECT_EQ(routes()->routeNames(), QStringList{"Login"});
    EXPECT_EQ(input()->text(), "xy34ZW");
    // A pasted code goes through the same 300 ms delay as a typed one, and its lower-case letters
    // reach the bridge unchanged.
    scheduler.advance(300);
    ASSERT_TRUE(waitUntil([&] { return bridgeCalls(statusMethod).size() == 1; }));
    EXPECT_EQ(bridgeCalls(statusMethod)[0].value("params").toArray(), QJsonArray{"xy34ZW"});
}

// Any text asks, a text of spaces too (its first six trimmed characters are none); what is
// not text asks nothing.
TEST_F(LoginTest, AnyClipboardTextAsksAndNothingElseDoes) {
    openLogin();
    // One clipboard content, whether it raises the question, and the exact question text. The
    // window is shared by the cases, so each has to end with the login route alone.
    struct Case {
        const char* name;
        std::function<void(QMimeData*)> fill;
        bool asks;
        QString question;
    };
    // The picture's bytes are no real image; what counts is that the clipboard offers no text.
    // Trimming the spaces leaves an empty code, hence the two blanks before the question mark.
    const Case cases[] = {
        {"a picture",
         [](QMimeData* m) { m->setData("image/png", QByteArray(16, '\x01')); },
         false,
         {}},
        {"spaces", [](QMimeData* m) { m->setText(" \n\t "); }, true,
         "Do you want to paste this code  ?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* mime = new QMimeData;
        c.fill(mime);
        // The clipboard takes ownership of the mime data, so it is not deleted here.
        QGuiApplication::clipboard()->setMimeData(mime);
        longPress();
        if (!c.asks) {
            EXPECT_EQ(routes()->routeNames(), QStringList{"Login"});
            continue;
        }
        ASSERT_EQ(routes()->routeNames(), (QStringList{"Login", "pasteCode"}));
        EXPECT_EQ(find<QLabel>("pasteCodeText")->text(), c.question);
        // Confirming an empty code closes the dialog and leaves the field empty.
        QTest::mouseClick(find<QPushButton>("pasteConfirm"), Qt::LeftButton);
        settle();
        EXPECT_EQ(routes()->routeNames(), QStringList{"Login"});
        EXPECT_EQ(input()->text(), "");
    }
}

} // namespace
