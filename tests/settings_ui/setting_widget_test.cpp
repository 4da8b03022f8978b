// The settings panel on the home screen: made anew at every opening, the quit entry by the
// stake and by the event, the address rows, the links, and the quit flow.
#include "settings_fixture.h"

#include "common/common_info_helper.h"
#include "common/event_bus.h"
#include "common/open_url.h"
#include "log_capture.h"
#include "recorders.h"
#include "ui/screens/home/home_screen.h"
#include "ui/screens/home/subs/setting_widget.h"
#include "ui/ui_utils/accessibility.h"
#include "ui/ui_utils/toast_overlay.h"

#include <QApplication>
#include <QClipboard>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

namespace {

// Opens the settings panel from the status card and checks what it shows, where its entries lead
// and how it closes. The bridge's stake status, asked for at each opening, decides whether the
// quit entry shows, and a fired event can change that while the panel is open. Links go to a
// recorder, daemon and bridge calls to stub servers. The panel is a new widget at every opening,
// so the helpers look it up each time and don't keep it.
const QString stakeMethod = QStringLiteral("bridge_queryOperatorStakeStatus");

class SettingPanel : public SettingsFixture {
protected:
    void SetUp() override {
        SettingsFixture::SetUp();
        // Put in place before the home screen opens, so that no link in these tests reaches a real
        // browser.
        UrlOpener::setInstance(&urls);
        openHome();
        // Lets the home screen's own stake query finish before a test replaces the answer, or the
        // arrival could read what was meant for the panel.
        ASSERT_TRUE(waitUntil([&] { return bridgeCalls(stakeMethod) == 1; }));
        drain();
        events.clear();
    }
    void TearDown() override {
        // The opener holds the address of a member of this fixture, so it has to be let go before
        // the fixture is destroyed.
        UrlOpener::setInstance(nullptr);
        SettingsFixture::TearDown();
    }

    HomeScreen* home() const { return app->findChild<HomeScreen*>(); }
    // Null while no panel is open, which the tests also use to check that it has closed.
    SettingWidget* panel() const {
        return app->findChild<SettingWidget*>(QStringLiteral("settingPanel"));
    }
    // Null both when no panel is open and when it has no such child. The pointer is good only
    // until the panel closes.
    template <typename T> T* inPanel(const QString& name) const {
        return panel() ? panel()->findChild<T*>(name) : nullptr;
    }

    // Opens the panel as the status card's settings image does, while the bridge reports
    // status, once the panel's stake query is answered (its record's id is then stored).
    SettingWidget* openPanel(const char* status = "CommitteeSigned") {
        // Each opening gets its own id, tx1, tx2 and so on. With a fixed id the wait below would
        // pass at once on the value stored by the opening before.
        const QString tx = QStringLiteral("tx%1").arg(++m_opened);
        bridgeResult(stakeMethod, QByteArray(R"([{"stake_tx_id":")") + tx.toUtf8() +
                                      R"(","stake_status":")" + status + "\"}]");
        click(home()->findChild<QWidget*>(QStringLiteral("statusSetting")));
        // The id reaches the session only when the record has been read, so from here the quit
        // entry reflects this status and not an earlier one.
        EXPECT_TRUE(waitUntil([&] { return CommonInfoHelper::instance().stakeTxId == tx; }));
        settle();
        return panel();
    }
    // A tap on the dashboard beside the panel and the cards.
    void tapBeside() {
        // Five pixels in from the bottom right corner, a spot that has to stay free of cards and
        // panel. A layout that fills it would break every test that closes the panel this way.
        QTest::mouseClick(home(), Qt::LeftButton, {},
                          QPoint(home()->width() - 5, home()->height() - 5));
        settle();
    }
    bool quitShown() const {
        // False without a panel too. A widget is visible only if its parents are, so true means
        // the entry is really on show.
        auto* quit = inPanel<QLabel>(QStringLiteral("settingQuit"));
        return quit && quit->isVisible();
    }

    UrlOpenerRecorder urls;

private:
    int m_opened = 0;
};

TEST_F(SettingPanel, QuitEntryFollowsTheStakeAtOpeningAndTheEvent) {
    struct Case {
        const char* status;
        bool shown;
    };
    const Case cases[] = {
        {"CommitteeSigned", true},
        {"StakeConfirmed", false},
        {"Unstaked", false},
        {"NoStakeYet", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        ASSERT_TRUE(openPanel(c.status));
        // Checks the panel's own flag and the label's visibility, as either could be right without
        // the other.
        EXPECT_EQ(panel()->showQuit(), c.shown);
        EXPECT_EQ(quitShown(), c.shown);
        tapBeside();
        ASSERT_FALSE(panel());
    }
    // A failed query leaves the entry hidden.
    bridgeResult(stakeMethod, "\"not a list\"");
    // Opened directly and not through openPanel, which waits for a stored stake id that a failed
    // query never brings. The error toast is the sign that the answer has arrived.
    home()->onOpenSetting();
    ASSERT_TRUE(waitUntil([&] { return overlay()->kind() == ToastOverlay::Kind::Error; }));
    settle();
    EXPECT_FALSE(quitShown());
    tapBeside();

    // Starts from a status that hides the entry, so the event with true has something to change;
    // the one with false must then undo it.
    ASSERT_TRUE(openPanel("StakeConfirmed"));
    eventBus.fire(ShowWithdrawIconEvent{true});
    drain();
    EXPECT_TRUE(quitShown());
    eventBus.fire(ShowWithdrawIconEvent{false});
    drain();
    EXPECT_FALSE(quitShown());
}

TEST_F(SettingPanel, OpensAfreshAndClosesOnATapBesideIt) {
    // A QPointer turns null when its widget is deleted, so it can show later that the panel was
    // destroyed and not merely hidden.
    QPointer<SettingWidget> first = openPanel();
    ASSERT_TRUE(first);
    EXPECT_TRUE(home()->showSetting());
    EXPECT_FALSE(first->walletsExpanded());
    EXPECT_FALSE(inPanel<QWidget>(QStringLiteral("settingWalletRows"))->isVisible());
    picture(QStringLiteral("settings_closed"));

    click(inPanel<QLabel>(QStringLiteral("settingExportArrow")));
    EXPECT_TRUE(first->walletsExpanded());
    EXPECT_EQ(inPanel<QLabel>(QStringLiteral("settingExportArrow"))->property("image"), "up");
    EXPECT_EQ(inPanel<QLabel>(QStringLiteral("settingMainWalletAddress"))->text(),
              CommonInfoHelper::getShortAddress(CommonInfoHelper::instance().mainAddress));
    picture(QStringLiteral("settings_export_open"));

    // A tap inside the panel keeps it; one on the dashboard beside it closes it.
    QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(first->width() / 2, first->height() - 5));
    settle();
    EXPECT_TRUE(home()->showSetting());
    tapBeside();
    EXPECT_FALSE(home()->showSetting());
    EXPECT_FALSE(first);

    SettingWidget* second = openPanel();
    ASSERT_TRUE(second);
    // The first panel was closed with its wallets expanded, so a collapsed second one shows that
    // nothing was carried over.
    EXPECT_FALSE(second->walletsExpanded());
    EXPECT_EQ(inPanel<QLabel>(QStringLiteral("settingExportArrow"))->property("image"), "down");
}

TEST_F(SettingPanel, ThePanelTakesTheKeyboardCoversWhatLiesUnderItAndClosesWithEscape) {
    // Focus moves only in an active window, and this test depends on it throughout.
    QApplication::setActiveWindow(app.get());
    QWidget* gear = home()->findChild<QWidget*>(QStringLiteral("statusSetting"));
    QWidget* run = home()->findChild<QWidget*>(QStringLiteral("runButton"));
    QWidget* hello = home()->findChild<QWidget*>(QStringLiteral("statusHello"));
    // The panel is opened by key from a focused gear, so there is a known place for the focus to
    // return to at the end.
    gear->setFocus(Qt::TabFocusReason);
    QTest::keyClick(gear, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return panel() != nullptr; }));
    drain();
    ASSERT_TRUE(panel()->isAncestorOf(QApplication::focusWidget())) << "the panel has the keyboard";
    EXPECT_FALSE(Accessibility::inTree(run)) << "what lies under the panel is only drawn";
    EXPECT_FALSE(Accessibility::inTree(hello));
    EXPECT_TRUE(Accessibility::inTree(gear)) << "the gear shows beside it";
    picture(QStringLiteral("settings_by_keys"));

    QStringList reached;
    // Twenty tabs must keep landing on some widget and never on the run button under the panel.
    // The names are gathered to show that the log out entry can be reached by keyboard.
    for (int i = 0; i < 20; ++i) {
        QTest::keyClick(app->windowHandle(), Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus);
        EXPECT_NE(focus, run);
        reached << focus->objectName();
    }
    EXPECT_TRUE(reached.contains(QStringLiteral("settingLogOut")));

    // The wallets' arrow says what it does, as the run button does.
    auto* arrow = inPanel<QLabel>(QStringLiteral("settingExportArrow"));
    EXPECT_EQ(Accessibility::name(arrow), "Show export keys");
    click(arrow);
    EXPECT_EQ(Accessibility::name(arrow), "Hide export keys");

    // Escape is pressed with the focus on an entry inside the panel, so closing can't depend on
    // the panel itself holding the focus.
    inPanel<QWidget>(QStringLiteral("settingTutorial"))->setFocus(Qt::TabFocusReason);
    QTest::keyClick(app->windowHandle(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(home()->showSetting());
    // The covering is undone on closing: the run button is back in the accessibility tree.
    EXPECT_TRUE(Accessibility::inTree(run));
    EXPECT_TRUE(gear->hasFocus()) << "the focus is back on the gear that opened it";
}

TEST_F(SettingPanel, AddressRowsCopyTheWholeAddress) {
    ASSERT_TRUE(openPanel());
    click(inPanel<QLabel>(QStringLiteral("settingExportArrow")));
    const CommonInfoHelper& session = CommonInfoHelper::instance();
    struct Row {
        const char* name;
        QString address;
    };
    for (const Row& row : {Row{"settingMainWallet", session.mainAddress},
                           Row{"settingDepositWallet", session.depositAddress},
                           Row{"settingWithdrawWallet", session.withdrawAddress}}) {
        SCOPED_TRACE(row.name);
        const QString name = QString::fromLatin1(row.name);
        // Short test addresses show as nothing, yet copy in full.
        EXPECT_EQ(inPanel<QLabel>(name + "Address")->text(),
                  CommonInfoHelper::getShortAddress(row.address));
        // Emptied for each row, so text left by the row before can't pass for a copy.
        QApplication::clipboard()->clear();
        click(inPanel<QLabel>(name + "Copy"));
        EXPECT_EQ(QApplication::clipboard()->text(), row.address);
        EXPECT_EQ(overlay()->kind(), ToastOverlay::Kind::Success);
    }
    // The two kinds of label the loop has met: the main address shortens to 14 characters and the
    // deposit address to nothing. Both copied whole, so the copy must come from the session's
    // address and not from the label.
    EXPECT_EQ(inPanel<QLabel>(QStringLiteral("settingMainWalletAddress"))->text().size(), 14);
    EXPECT_TRUE(inPanel<QLabel>(QStringLiteral("settingDepositWalletAddress"))->text().isEmpty());
}

TEST_F(SettingPanel, EntriesOpenTheirDialogsAndLinks) {
    struct Entry {
        const char* control;
        QString route;
    };
    const Entry entries[] = {
        {"settingShowPhrase", QStringLiteral("mnemonicAlert")},
        {"settingTutorial", QStringLiteral("newHelpAlert")},
        {"settingLogOut", QStringLiteral("logoutAlert")},
    };
    // Set before the panel opens, so the phrase dialog has words to show.
    CommonInfoHelper::instance().mnemonic = QStringLiteral("one two three");
    ASSERT_TRUE(openPanel());
    click(inPanel<QLabel>(QStringLiteral("settingExportArrow")));
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.control);
        click(inPanel<QWidget>(QString::fromLatin1(e.control)));
        EXPECT_EQ(topRoute(), e.route);
        closeTopRoute();
        settle();
        EXPECT_TRUE(panel()) << "the panel stays under its dialogs";
    }
    // The phrase opens in view mode: it has its own close image.
    click(inPanel<QWidget>(QStringLiteral("settingShowPhrase")));
    EXPECT_TRUE(find<QWidget>(QStringLiteral("mnemonicClose")));
    closeTopRoute();
    settle();

    for (const char* image : {"image_X", "image_Tel", "image_Dis", "image_Github"})
        click(inPanel<QLabel>(QString::fromLatin1(image)));
    // One link for each image, in the order clicked, which is why the first two can be checked by
    // position.
    ASSERT_EQ(urls.opened.size(), 4);
    EXPECT_TRUE(urls.opened.at(0).startsWith("https://x.com/"));
    EXPECT_TRUE(urls.opened.at(1).startsWith("https://t.me/"));

    // Links that nothing can open are logged, show nothing and break nothing.
    urls.openable.clear();
    // With nothing openable the recorder should note no link at all, so this list must still be
    // empty after the four clicks.
    urls.opened.clear();
    for (const char* image : {"image_X", "image_Tel", "image_Dis", "image_Github"}) {
        SCOPED_TRACE(image);
        // A new capture for each image, or the message from the one before would satisfy the wait.
        LogCapture log;
        click(inPanel<QLabel>(QString::fromLatin1(image)));
        EXPECT_TRUE(waitUntil([&] { return log.text().contains("Could not launch https://"); }));
        EXPECT_NE(overlay()->kind(), ToastOverlay::Kind::Error) << overlay()->text().toStdString();
    }
    EXPECT_TRUE(urls.opened.isEmpty());
    EXPECT_TRUE(panel());
}

TEST_F(SettingPanel, ConfirmedQuitUnstakesAndKeepsThePanelOpen) {
    // Both the session and the home screen are set to running, because the quit has to reset each
    // of them and a state already stopped would prove nothing.
    CommonInfoHelper::instance().runStatus = OPERATOR_RUN_STATUE::OPERATOR_RUN;
    home()->onRunningChanged(true);
    ASSERT_TRUE(openPanel());
    ASSERT_TRUE(quitShown());

    // Refused: no progress, the state stays.
    daemonBody(QStringLiteral("unstake"), R"({"status":false,"message":"not staked","code":1})");
    click(inPanel<QLabel>(QStringLiteral("settingQuit")));
    ASSERT_EQ(topRoute(), QStringLiteral("quitAlert"));
    click(find<QPushButton>(QStringLiteral("quitConfirm")));
    // The refusal must have come back before anything is checked, as the unchanged state would
    // look the same before the answer.
    ASSERT_TRUE(waitUntil([&] { return daemonCalls(QStringLiteral("unstake")) == 1; }));
    drain();
    EXPECT_EQ(routeNames(), QStringList{Routes::home});
    // The toast joins the daemon's message and code: "not staked" and 1 become "not staked - code
    // (1)".
    EXPECT_EQ(overlay()->text(), QStringLiteral("not staked - code (1)"));
    EXPECT_TRUE(home()->operatorRunning());
    EXPECT_TRUE(events.isEmpty());

    daemonData(QStringLiteral("unstake"), "{}");
    // A status still short of "Unstaked" keeps the progress dialog open long enough to be checked;
    // "Unstaked" would close it at its first query.
    bridgeResult(stakeMethod, R"([{"stake_tx_id":"tx","stake_status":"PeginToBeFinished"}])");
    click(inPanel<QLabel>(QStringLiteral("settingQuit")));
    click(find<QPushButton>(QStringLiteral("quitConfirm")));
    ASSERT_TRUE(waitForTop(QStringLiteral("quitProcessingAlert")));
    drain();
    QByteArray sent;
    // Two unstake requests have been sent by now. The loop keeps the last, which is the accepted
    // one.
    for (const StubHttpServer::Request& r : peers.requests)
        if (r.path == QStringLiteral("/operator/unstake")) sent = r.body;
    EXPECT_EQ(QJsonDocument::fromJson(sent).object().value("operator_addr").toString(),
              CommonInfoHelper::instance().mainAddress);
    // The state change has to be the first event of the accepted quit; the refused attempt left
    // the list empty, so nothing earlier can stand in its place.
    EXPECT_EQ(events.first(), QStringLiteral("updateState:OPERATOR_RUN_STATUE.OPERATOR_NON"));
    EXPECT_FALSE(home()->operatorRunning()) << "the history panel goes";
    EXPECT_EQ(CommonInfoHelper::instance().runStatus, OPERATOR_RUN_STATUE::OPERATOR_NON);
    EXPECT_EQ(home()->findChild<QLabel*>(QStringLiteral("runButton"))->property("image"),
              QStringLiteral("start_operator"));
    // The panel is still open under the progress dialog, even though the operator has stopped.
    EXPECT_TRUE(home()->showSetting());
    EXPECT_TRUE(panel());
}

} // namespace
