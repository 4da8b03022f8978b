/*
 * Walks the application from its first frame through the welcome and set-up screens to the login,
 * along the good path and the ways it can fail. Scripts are answered by the fixture's process
 * runner, and the set-up script is held until a test hands in its result, so what the screen shows
 * meanwhile can be examined. Pauses, progress ticks and toasts run on fake time and are often
 * checked one millisecond before and at the moment they end. The daemon test alone talks to a real
 * local socket and therefore waits in real time too. Further tests cover toasts, the cutting of
 * foreign text, the hand-over between windows and the text field's length limit.
 */
#include "common/common_info_helper.h"
#include "common/toast.h"
#include "main/my_app.h"
#include "main/start_window.h"
#include "platform/home_storage.h"
#include "scoped_env.h"
#include "screenshot.h"
#include "server/binary_server.h"
#include "ui/screens/root/init_operator_screen.h"
#include "ui/ui_utils/card.h"
#include "ui/ui_utils/peer_text.h"
#include "ui/ui_utils/pill_button.h"
#include "ui/ui_utils/rounded_progress_bar.h"
#include "ui/ui_utils/screen_utils.h"
#include "ui/ui_utils/text_field.h"
#include "ui/ui_utils/theme.h"
#include "ui/ui_utils/toast_overlay.h"
#include "ui/widgets/open_dialog.h"
#include "ui/widgets/route_stack.h"
#include "ui_fixture.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Adds the walk to the set-up screen. A test calls reachSetupScreen() to get there, or makes the
// store fail and calls openApp() to stay on the welcome screen.
class StartupScreens : public UiFixture {
protected:
    // The set-up script waits for the test; everything else succeeds at once.
    void holdSetup() {
        // Returning nullopt keeps a call open until finishHeld() supplies its result; a default
        // ProcessResult ends it at once as a success. value(0) gives an empty string for a call
        // without arguments, so such calls pass through as well.
        processes.setScript(
            [](const ScriptedProcessRunner::Call& call) -> std::optional<ProcessResult> {
                if (call.arguments.value(0).endsWith("cp_operator.sh")) return std::nullopt;
                return ProcessResult{};
            });
    }
    // Null whenever another route lies on top, such as the error log, so close that one before
    // using the result.
    InitOperatorScreen* setupScreen() { return qobject_cast<InitOperatorScreen*>(top()); }
    // How often a script was run (not merely named, as by chmod).
    int runsOf(const QString& script) const {
        return int(std::count_if(
            processes.calls().begin(), processes.calls().end(),
            [&](const auto& call) { return call.arguments.value(0).endsWith(script); }));
    }
    // Opens the window and walks from the welcome screen to the set-up screen.
    void reachSetupScreen() {
        // The script must be in place before the window opens, or the set-up would be answered
        // before the test can hold it.
        holdSetup();
        openApp();
        EXPECT_EQ(routes()->routeNames(), QStringList{"/"});
        shoot("welcome");
        // The welcome screen stays for exactly 2000 ms: at 1999 it is still there, and one more
        // millisecond moves on.
        scheduler.advance(1999);
        EXPECT_EQ(routes()->routeNames(), QStringList{"/"});
        scheduler.advance(1);
        settle();
        ASSERT_EQ(routes()->routeNames(), QStringList{"initOperator"});
        ASSERT_TRUE(setupScreen());
    }
};

// Each tick of 500 ms adds 0.03. Ten ticks give 0.3, 33 would give 0.99, and the 34th brings the
// bar to 1.02, past full. The script's success arrives only after that and must not move the bar
// again.
TEST_F(StartupScreens, ProgressFillsIn34TicksAndALateSuccessLeadsToLogin) {
    reachSetupScreen();
    EXPECT_EQ(overlay()->kind(), ToastOverlay::Kind::Loading);
    EXPECT_EQ(overlay()->text(), "Loading Docker.... ");
    scheduler.advance(500 * 10);
    // Compared with a tolerance, as a sum of 0.03 steps is not exact in floating point.
    EXPECT_NEAR(setupScreen()->progress(), 0.3, 1e-9);
    shoot("setup_running");
    scheduler.advance(500 * 24);
    EXPECT_GE(setupScreen()->progress(), 1.0);
    const double full = setupScreen()->progress();
    // Time for ten more ticks, which would show as a higher value if the timer were still running.
    scheduler.advance(5000);
    EXPECT_EQ(setupScreen()->progress(), full) << "the timer stops once the bar is full";

    // An exit code of 0 together with the success marker in the output is what ends the set-up as
    // installed. The ASSERT makes sure that a script was really being held.
    ASSERT_TRUE(processes.finishHeld({0, BinaryServer::successMarker, ""}));
    settle();
    EXPECT_EQ(setupScreen()->installStage(), InitOperatorScreen::InstallStage::Installed);
    EXPECT_EQ(setupScreen()->progress(), full);
    EXPECT_EQ(overlay()->kind(), ToastOverlay::Kind::None);
    // The finished screen also stays for 2000 ms before the login replaces it.
    scheduler.advance(1999);
    EXPECT_EQ(routes()->routeNames(), QStringList{"initOperator"});
    scheduler.advance(1);
    settle();
    EXPECT_EQ(routes()->routeNames(), QStringList{"Login"});
    EXPECT_FALSE(processes.callTexts().join('\n').contains("run.sh"))
        << "no daemon without a session";
}

// A home folder that is full (or read-only) is said in plain words under the set-up card, the
// failure's own toast left on screen; nothing runs again by itself, the link retries.
TEST_F(StartupScreens, AnInstallThatFailsOnAFullHomeSaysSoAndTheLinkRetriesOnceThereIsRoom) {
    // Reports whatever now holds, so the test can fill and free the home folder while the screen
    // keeps asking.
    struct FakeHomeStorage : HomeStorage {
        State state() override { return now; }
        State now = State::Full;
    } storage;
    // Installed before the window is built, so no part of the start-up asks the real home folder.
    HomeStorage::setInstance(&storage);
    reachSetupScreen();
    ASSERT_TRUE(processes.finishHeld({1, "", "cp: error writing: No space left on device"}));
    settle();
    const QString full = QStringLiteral("The home folder is full: the operator cannot save its "
                                        "work. Free some space.");
    EXPECT_EQ(overlay()->kind(), ToastOverlay::Kind::Info);
    EXPECT_TRUE(overlay()->text().startsWith("shell error:")) << overlay()->text().toStdString();
    ASSERT_EQ(routes()->routeNames(), (QStringList{"initOperator", "errorLogs"}));
    // The error log opened by the failure lies on top; setupScreen() would return null until it is
    // popped.
    routes()->pop();
    settle();
    auto* problem = setupScreen()->findChild<QLabel*>("storageProblem");
    ASSERT_TRUE(problem);
    EXPECT_TRUE(problem->isVisible());
    EXPECT_EQ(problem->text(), full);
    shoot("setup_home_full");

    // Ten rounds of the 15-second watch with the folder still full. The run count stays at the
    // single failed attempt.
    scheduler.advance(15000 * 10);
    EXPECT_EQ(runsOf("cp_operator.sh"), 1) << "no attempt after attempt while it stays full";
    storage.now = HomeStorage::State::Writable;
    // One more round lets the watch see the new state. It takes the message away but leaves
    // starting again to the link.
    scheduler.advance(15000);
    settle();
    EXPECT_FALSE(problem->isVisible());
    EXPECT_EQ(runsOf("cp_operator.sh"), 1) << "nothing runs again by itself";
    auto* reload = setupScreen()->findChild<QPushButton*>("reloadLink");
    ASSERT_TRUE(reload && reload->isVisible());
    QTest::mouseClick(reload, Qt::LeftButton);
    settle();
    EXPECT_EQ(runsOf("cp_operator.sh"), 2);
    // storage is local to this test, while TearDown() goes on processing events after the body
    // ends, so the pointer to it has to be withdrawn here.
    HomeStorage::setInstance(nullptr);
}

TEST_F(StartupScreens, FailedInstallResetsTheBarShowsTheOutputAndOffersARetry) {
    reachSetupScreen();
    // Five ticks bring the bar to 0.15, so the later check for 0 shows a real reset.
    scheduler.advance(500 * 5);
    ASSERT_TRUE(processes.finishHeld({1, "copying\nno binary", "missing file"}));
    settle();
    // With the error log on top the cast in setupScreen() gives null.
    EXPECT_EQ(setupScreen(), nullptr) << "the error screen is on top";
    EXPECT_EQ(routes()->routeNames(), (QStringList{"initOperator", "errorLogs"}));
    auto* text = find<CustomTextField>("errorText");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), "out:copying\nno binary\nerror:missing file");
    shoot("setup_error_screen");

    QLabel* close = find<QLabel>("errorClose");
    ASSERT_TRUE(close);
    QTest::mouseClick(close, Qt::LeftButton);
    settle();
    ASSERT_EQ(routes()->routeNames(), QStringList{"initOperator"});
    InitOperatorScreen* screen = setupScreen();
    EXPECT_EQ(screen->installStage(), InitOperatorScreen::InstallStage::Failed);
    EXPECT_EQ(screen->progress(), 0);
    auto* reload = screen->findChild<QPushButton*>("reloadLink");
    ASSERT_TRUE(reload);
    EXPECT_TRUE(reload->isVisible());
    // The script's error shows as an info toast, which goes by itself.
    scheduler.advance(1500 + 200);
    EXPECT_EQ(scheduler.pending(), 1)
        << "the bar's timer ended with the failed install (the home folder's watch goes on)";
    // Ten ticks' worth of time; a bar timer still alive would have moved the bar to 0.3.
    scheduler.advance(5000);
    EXPECT_EQ(screen->progress(), 0) << "a failed install stops the bar";
    shoot("setup_failed");

    const auto copies = [&] { return runsOf("cp_operator.sh"); };
    // Counted from here, so the check measures the two clicks below and not the first install.
    const int copiesBefore = copies();
    QTest::mouseClick(reload, Qt::LeftButton);
    settle();
    EXPECT_TRUE(reload->isVisible()) << "the link stays until a result arrives";
    // holdSetup() is still in force, so the retry from the first click is held and counts as
    // running when this second click comes.
    QTest::mouseClick(reload, Qt::LeftButton);
    settle();
    EXPECT_EQ(copies(), copiesBefore + 1) << "a retry while one installs is ignored";
    scheduler.advance(500);
    // One tick after the retry. Had the second click started another timer, the bar would stand at
    // 0.06.
    EXPECT_NEAR(screen->progress(), 0.03, 1e-9) << "one progress timer, not two";
}

// Counts requests for the public key at a small local server to see how many starts really took
// place. Three clicks that may start and one that may not, together with the start after the
// install, would give five; four starts would mean the ignored click got through, and three is
// right.
TEST_F(StartupScreens, RetryingTheDaemonWhileOneStartsIsIgnored) {
    // A daemon that answers every request with 503: each hand-over fails at its first one.
    QTcpServer daemon;
    ASSERT_TRUE(daemon.listen(QHostAddress::LocalHost));
    int handOvers = 0;
    QObject::connect(&daemon, &QTcpServer::newConnection, [&] {
        // One signal may stand for several waiting connections, so the queue is emptied each time.
        while (QTcpSocket* socket = daemon.nextPendingConnection()) {
            // The socket is captured by value because the loop variable is gone when data arrives.
            // It is also the context object, which ends the connection of the handler together
            // with the socket.
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [&, socket] {
                if (!socket->readAll().contains("/operator/get_public_key")) return;
                ++handOvers;
                socket->write("HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n"
                              "Connection: close\r\n\r\n");
                // Closes after the written answer has gone out, as disconnectFromHost() first
                // waits for pending data.
                socket->disconnectFromHost();
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    ScopedEnv env;
    // The port is picked by the system, so it is passed on through the environment, and before the
    // window is built.
    env.set("OMBRIX_OPERATOR_PORT", QString::number(daemon.serverPort()));
    reachSetupScreen();
    // Run scripts live on, as a running daemon's does.
    processes.setScript(
        [](const ScriptedProcessRunner::Call& call) -> std::optional<ProcessResult> {
            if (call.arguments.value(0).endsWith("run.sh")) return std::nullopt;
            return ProcessResult{};
        });
    // With these values set there is a session, so the finished install below goes on to start the
    // daemon instead of leading to the login. They must be in place before finishHeld().
    CommonInfoHelper::instance().operatorUuid = "7";
    CommonInfoHelper::instance().mnemonic =
        "legal winner thank year wave sausage worth useful legal winner thank yellow";
    InitOperatorScreen* screen = setupScreen();
    auto* retry = screen->findChild<QPushButton*>("reloadOperatorLink");
    // Runs one start to its end: the daemon's refusal comes back as an error toast.
    const auto finishStart = [&] {
        // Fake time carries the start as far as its first request. The answer comes over a real
        // socket, so from there the test has to wait in real time, at most 5 seconds.
        scheduler.advance(7000);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return overlay()->kind() == ToastOverlay::Kind::Error && retry->isVisible(); },
            5000));
        // Takes the error toast away, 3000 ms plus 200 ms of fading. If it stayed, the next
        // finishStart() would find it at once and return before its own start had failed.
        scheduler.advance(3000 + 200);
    };

    ASSERT_TRUE(processes.finishHeld({0, BinaryServer::successMarker, ""}));
    settle();
    finishStart();
    EXPECT_EQ(screen->openStage(), InitOperatorScreen::OpenStage::Failed);
    EXPECT_EQ(handOvers, 1);

    QTest::mouseClick(retry, Qt::LeftButton);
    // Less than the 7000 ms a start is given here, so the second click falls into a start that is
    // still under way.
    scheduler.advance(2000);
    QTest::mouseClick(retry, Qt::LeftButton);
    finishStart();
    EXPECT_EQ(handOvers, 2) << "a retry while a start is under way is ignored";

    // Once that start has failed, the link works again.
    QTest::mouseClick(retry, Qt::LeftButton);
    finishStart();
    EXPECT_EQ(handOvers, 3);

    CommonInfoHelper::instance().isLoggedOut = true; // the scripts' end is expected now
    // Ends the held run scripts one by one until finishHeld() finds none, while the local server
    // still exists.
    while (processes.finishHeld(ProcessResult{}))
        settle();
}

// Lets a single key fail while the store holds another. Start-up has to stop there: going on could
// treat the user as new, and the value that is stored must survive.
TEST_F(StartupScreens, UnreadableStoreStopsOnTheWelcomeScreenWithAReason) {
    store.failOn("read", CommonInfoHelper::mainAddressKey);
    store.values.insert(CommonInfoHelper::operatorUuidKey, "7");
    openApp();
    // Five times the normal stay on the welcome screen, so remaining there is no matter of timing.
    scheduler.advance(10000);
    EXPECT_EQ(routes()->routeNames(), QStringList{"/"});
    auto* problem = find<QLabel>("startupProblem");
    ASSERT_TRUE(problem);
    EXPECT_TRUE(problem->isVisible());
    EXPECT_TRUE(problem->text().contains("could not load"));
    EXPECT_EQ(store.values.value(CommonInfoHelper::operatorUuidKey), "7");
    shoot("welcome_store_failed");
}

// Follows toasts through replacement, time-out and fade. kind() turns to None when the time is up,
// 3000 ms for an error and 1500 for an info, while the overlay itself stays visible for another
// 200 ms.
TEST_F(StartupScreens, ToastReplacesWhatShowsAndTimesOut) {
    store.failOn("read"); // keeps the start-up walk on the welcome screen
    openApp();
    Toast::showLoading("working");
    EXPECT_EQ(overlay()->kind(), ToastOverlay::Kind::Loading);
    EXPECT_EQ(overlay()->config().radius, 12);
    Toast::showErrorToast("went wrong");
    EXPECT_EQ(overlay()->kind(), ToastOverlay::Kind::Error);
    EXPECT_EQ(overlay()->text(), "went wrong");
    EXPECT_EQ(overlay()->config().background, Theme::error);
    shoot("toast_error");
    scheduler.advance(2999);
    EXPECT_EQ(overlay()->kind(), ToastOverlay::Kind::Error);
    scheduler.advance(1);
    EXPECT_EQ(overlay()->kind(), ToastOverlay::Kind::None);
    scheduler.advance(199);
    EXPECT_TRUE(overlay()->isVisible()) << "fading out on virtual time";
    scheduler.advance(1);
    EXPECT_FALSE(overlay()->isVisible());

    Toast::showInfo("note");
    scheduler.advance(1500);
    EXPECT_EQ(overlay()->kind(), ToastOverlay::Kind::None);
    // Shown while the info toast is still fading; the new one must take over with its own text and
    // colour.
    Toast::showSuccessToast();
    EXPECT_EQ(overlay()->text(), "Successful replication");
    EXPECT_EQ(overlay()->config().background, Theme::success);
}

TEST_F(StartupScreens, APeersTextInAToastIsPlainTextCutToSize) {
    store.failOn("read");
    openApp();
    const QString markup =
        QStringLiteral(R"(<b>bold</b> <img src="x" width="30000" height="30000"> )");
    // Well over a thousand characters with tags in front, to try the length limit and the handling
    // of markup in one go.
    Toast::showErrorToast(markup + QString(1000, QLatin1Char('x')));
    auto* text = overlay()->findChild<QLabel*>(QStringLiteral("toastText"));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->textFormat(), Qt::PlainText);
    // The run of x wraps at the zero-width spaces set into it; the characters are the same.
    const QString shown = text->text().remove(QChar(0x200B));
    EXPECT_TRUE(shown.startsWith(markup));
    // The overlay's own bound: callers cut a peer's text to 240 before adding their words.
    EXPECT_EQ(shown.size(), 480 + 1);
    EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
    const QWidget* bubble = overlay()->findChild<QWidget*>(QStringLiteral("toastBubble"));
    EXPECT_LT(bubble->height(), 400);
    EXPECT_TRUE(overlay()->rect().contains(bubble->geometry())) << "nothing runs out of view";
    // A label narrower than its size hint would cut off part of the text.
    EXPECT_GE(text->width(), text->sizeHint().width());
    shoot("toast_peer_text");
}

// The limits are 240 UTF-16 units and six lines, and the ellipsis comes on top of them. 240
// letters stay whole, 241 become 240 and the mark. The emoji takes two units, so after 239 letters
// it would end at 241; cutting at 240 would split it, and it is dropped entirely.
TEST(PeerTextTest, CutsAtItsLengthOrLinesWithAnEllipsis) {
    const QString ellipsis(QChar(0x2026));
    const QString emoji = QStringLiteral("\U0001F600");
    const std::pair<QString, QString> cases[] = {
        {"short text", "short text"},
        {QString(240, 'a'), QString(240, 'a')},
        {QString(241, 'a'), QString(240, 'a') + ellipsis},
        {"1\n2\n3\n4\n5\n6", "1\n2\n3\n4\n5\n6"},
        {"1\n2\n3\n4\n5\n6\n7\n8", "1\n2\n3\n4\n5\n6" + ellipsis},
        // Never half a character.
        {QString(239, 'a') + emoji, QString(239, 'a') + ellipsis},
    };
    for (const auto& [text, shown] : cases)
        EXPECT_EQ(PeerText::cut(text), shown) << text.left(20).toStdString();
    // A tool tip would read tags as rich text, so they have to arrive escaped.
    EXPECT_TRUE(PeerText::toolTip("<b>x</b>").contains("&lt;b&gt;"));
}

TEST_F(StartupScreens, LoadingOverlayTakesTheKeyboardAsWellAsTheMouse) {
    store.failOn("read");
    openApp();
    // Needed for hasFocus() below, which is false in a window that is not active.
    QApplication::setActiveWindow(app.get());
    auto* card = new Card;
    auto* button = new PillButton("Go");
    card->column()->addWidget(button);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    openDialog(card, "keys", DialogFrame::dimmed(), Theme::noBarrier);
    settle();
    button->setFocus();
    ASSERT_TRUE(button->hasFocus());

    Toast::showLoading("busy");
    // Sent straight to the button, past the focus dispatch, so the overlay must stop this way too.
    QTest::keyClick(button, Qt::Key_Space);
    QTest::keyClick(app->windowHandle(), Qt::Key_Space); // as the keyboard delivers it
    QTest::keyClick(app->windowHandle(), Qt::Key_Tab);
    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(button->hasFocus()) << "Tab moves nothing under the overlay";

    Toast::dismiss();
    // No fake time has passed since dismiss(), so the keys must be free before any fade has run.
    QTest::keyClick(app->windowHandle(), Qt::Key_Space);
    EXPECT_EQ(clicks, 1) << "keys reach the page again as soon as the overlay goes";
}

// The window's first frame, drawn before the application library loads, is the welcome screen's
// look: the screens that then fill the window change no pixel and follow its size; closing it
// stops nothing, so it closes even while the operator runs.
TEST_F(StartupScreens, TheWindowsFirstFrameIsTheWelcomeScreen) {
    StartWindow window(QStringLiteral(OMBRIX_BUILD_ASSET_DIR));
    window.show();
    settle();
    // Grabbed before MyApp exists, so this is the picture the finished screens are compared with.
    const QImage first = window.grab().toImage();
    // The fixture's app stays empty in this test, so routes() and overlay() must not be called;
    // the window is examined through screens.
    auto* screens = new MyApp(&window);
    screens->show();
    window.contentShown();
    settle();
    EXPECT_EQ(screens->routes()->routeNames(), QStringList{"/"});
    EXPECT_EQ(screens->geometry(), window.rect());
    EXPECT_TRUE(window.grab().toImage() == first) << "the welcome screen moved or changed";
    window.resize(1000, 700);
    EXPECT_EQ(screens->size(), QSize(1000, 700));

    // A running operator must not keep this window from closing. TearDown() puts the shared state
    // back.
    CommonInfoHelper::instance().runStatus = OPERATOR_RUN_STATUE::OPERATOR_RUN;
    window.setAttribute(Qt::WA_QuitOnClose, false); // the test's event loop goes on
    EXPECT_TRUE(window.close());
    EXPECT_FALSE(window.isVisible());
}

// Two windows overlap for a moment, and each registers itself as navigator and toast presenter.
// The old one goes last come first, so its destructor may clear these globals only if they still
// point to itself; the newer window clears them when it goes.
TEST_F(StartupScreens, ARestartedWindowKeepsTheNavigatorAndOverlayWhenTheOldOneGoes) {
    openApp();
    auto restarted = std::make_unique<MyApp>();
    app.reset();
    EXPECT_EQ(navigatorKey.currentState(), restarted->routes());
    EXPECT_NE(Toast::presenter(), nullptr);
    restarted.reset();
    EXPECT_EQ(navigatorKey.currentState(), nullptr);
    EXPECT_EQ(Toast::presenter(), nullptr);
}

// Both values come from one factor of about 0.7523: 20 units give 15.046 and 40 give twice that.
TEST(DesignUnits, FixedFactor) {
    EXPECT_DOUBLE_EQ(ScreenUtils::du(20), 15.046296296296296);
    EXPECT_DOUBLE_EQ(ScreenUtils::du(40), 30.09259259259259);
}

TEST(CustomTextFieldTest, CutsAtMaxLengthAndIgnoresPasteIntoAFullField) {
    QString received;
    // The initial text is subject to the limit as well, so 150 letters are cut to 100. Designated
    // initialisers have to follow the order in which the fields are declared.
    CustomTextField field({.text = QString(150, 'a'),
                           .hintText = "hint",
                           .lines = std::nullopt,
                           .maxLength = 100,
                           .onChanged = [&](const QString& t) { received = t; },
                           .style = QFont(),
                           .textAlign = Qt::AlignLeft});
    EXPECT_EQ(field.text(), QString(100, 'a'));
    field.moveCursor(QTextCursor::End);
    QApplication::clipboard()->setText("0123456789");
    field.paste();
    EXPECT_EQ(field.text(), QString(100, 'a'));
    QTest::keyClicks(&field, "zz");
    EXPECT_EQ(field.text(), QString(100, 'a'));

    // Changes the limit on a living field. "short" takes 5 of 8 places, so the paste that follows
    // brings in just "012" of the ten digits still on the clipboard.
    field.rebuild({.text = "short",
                   .hintText = "",
                   .lines = std::nullopt,
                   .maxLength = 8,
                   .onChanged = [&](const QString& t) { received = t; },
                   .style = QFont(),
                   .textAlign = Qt::AlignLeft});
    field.moveCursor(QTextCursor::End);
    field.paste();
    EXPECT_EQ(field.text(), "short012");
    // The callback must receive the text after the cut, not the full paste.
    EXPECT_EQ(received, "short012");
}

} // namespace
