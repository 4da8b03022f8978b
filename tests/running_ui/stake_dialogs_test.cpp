// The stake dialog, the stake-processing dialog with its poller, and the deposit dialog.
#include "qr_decode.h"
#include "running_fixture.h"

#include "common/common_info_helper.h"
#include "common/event_bus.h"
#include "common/open_url.h"
#include "log_capture.h"
#include "scoped_env.h"
#include "screenshot.h"
#include "ui/screens/alert/main/show_deposit_address_alert.h"
#include "ui/screens/alert/stake/show_stake_alert.h"
#include "ui/ui_utils/accessibility.h"
#include "ui/ui_utils/toast_overlay.h"
#include "ui/widgets/route_stack.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>

namespace {

class StakeDialogsTest : public RunningFixture {
protected:
    QString title() const { return child<QLabel>(QStringLiteral("processingTitle"))->text(); }
    // Lets one of the open dialog's poll periods pass and the stake status queries it makes arrive.
    void nextPoll() {
        // The order matters: advancing makes the poll timer fire, and only the drain lets the
        // reply reach the dialog.
        scheduler.advance(360'000);
        drain();
    }
};

} // namespace

TEST_F(StakeDialogsTest, StakeSendsOneRequestPerTapAndClosesOnlyWhenTaken) {
    openDashboard();
    // Kept to show that a refused stake leaves the stored transaction id unchanged.
    const QString storedTxId = CommonInfoHelper::instance().stakeTxId;
    int calledBack = 0;
    QStringList routesAtCallback;
    ShowStakeAlert::showStakeAlert([&] {
        ++calledBack;
        routesAtCallback = routeNames();
    });
    settle();
    ASSERT_EQ(topRoute(), ShowStakeAlert::stakeRoute);
    shoot(QStringLiteral("stake_dialog"));

    daemonBody(QStringLiteral("stake"), R"({"status":false,"message":"no funds","code":3})");
    // The loop variable hides the fixture's tap(), which is why the call below goes through this.
    // The second round also shows that a refusal leaves the button usable.
    for (int tap = 1; tap <= 2; ++tap) {
        this->tap(QStringLiteral("stakeButton"));
        // Compared for equality, since one tap may send one request only: after the second tap the
        // total has to be 2.
        ASSERT_TRUE(waitUntil([&] { return daemonCalls(QStringLiteral("stake")) == tap; }));
        drain();
        EXPECT_EQ(topRoute(), ShowStakeAlert::stakeRoute);
        EXPECT_EQ(toastText(), QStringLiteral("no funds - code (3)"));
    }
    EXPECT_EQ(calledBack, 0);
    EXPECT_EQ(CommonInfoHelper::instance().stakeTxId, storedTxId);

    daemonData(QStringLiteral("stake"), QStringLiteral(R"({"txid":"%1"})").arg(stakeHash).toUtf8());
    tap(QStringLiteral("stakeButton"));
    ASSERT_TRUE(waitUntil([&] { return calledBack > 0; }));
    drain();
    // Two refused requests and the accepted one.
    EXPECT_EQ(daemonCalls(QStringLiteral("stake")), 3);
    EXPECT_EQ(calledBack, 1);
    // The reverse of the range and resume dialogs, which call back while still open: here the
    // callback already finds the home route on top and may open the next dialog.
    EXPECT_EQ(routesAtCallback, QStringList{Routes::home}) << "closed before the callback";
    EXPECT_EQ(CommonInfoHelper::instance().stakeTxId, stakeHash);
}

TEST_F(StakeDialogsTest, ProcessingShowsTheHashAndCallsBackOnlyAfterTheStakeIsDone) {
    ScopedEnv env;
    env.set("OMBRIX_EXPLORER_WEB_URL", QStringLiteral("https://explorer.example/"));
    answerStake(QStringLiteral("StakeSubmitted"));
    openDashboard();
    int done = 0;
    ShowStakeAlert::showStakeProcessingAlert([&] { ++done; }, stakeHash);
    drain();
    ASSERT_EQ(topRoute(), ShowStakeAlert::processingRoute);
    EXPECT_EQ(title(), QStringLiteral("Processing"));
    // The chip shortens the hash to its first and last four characters; the link opened below
    // carries all of it.
    EXPECT_EQ(child<QLabel>(QStringLiteral("hashChip"))->text(), QStringLiteral("9f2c...3c4d"));
    tap(QStringLiteral("hashChip"));
    // The configured address ends in a slash, and the path is joined to it without a second one.
    EXPECT_EQ(urls.opened,
              QStringList{QStringLiteral("https://explorer.example/zh/signet/tx/") + stakeHash});
    shoot(QStringLiteral("stake_processing"));
    // Where nothing opens it, the chip's tap is logged and shows nothing.
    urls.openable.clear();
    {
        // Has to exist before the tap, so that the message falls into its lifetime.
        LogCapture log;
        tap(QStringLiteral("hashChip"));
        EXPECT_TRUE(waitUntil([&] { return log.text().contains("Could not launch https://"); }));
        EXPECT_NE(overlay()->kind(), ToastOverlay::Kind::Error) << overlay()->text().toStdString();
    }

    tap(QStringLiteral("doneButton"));
    EXPECT_EQ(routeNames(), QStringList{Routes::home});
    EXPECT_EQ(done, 0) << "not staked yet";

    ShowStakeAlert::showStakeProcessingAlert([&] { ++done; }, stakeHash);
    drain();
    // Changed only after the dialog has opened and made its first query, so the new title must
    // come from the poll.
    answerStake(QStringLiteral("CommitteeSigned"));
    nextPoll();
    EXPECT_EQ(title(), QStringLiteral("Success"));
    EXPECT_EQ(Accessibility::name(top()), QStringLiteral("Success"))
        << "the dialog is named by its new state, which a screen reader hears";
    shoot(QStringLiteral("stake_success"));
    // A status can also go back. The title follows, so Success is not a final state of the dialog.
    answerStake(QStringLiteral("StakeConfirmed"));
    nextPoll();
    EXPECT_EQ(title(), QStringLiteral("Processing")) << "the title follows every status";
    EXPECT_EQ(Accessibility::name(top()), QStringLiteral("Processing"));
    // Done calls back according to the latest status, so the finished one has to arrive again
    // before the button is tapped.
    answerStake(QStringLiteral("CommitteeSigned"));
    nextPoll();
    tap(QStringLiteral("doneButton"));
    EXPECT_EQ(routeNames(), QStringList{Routes::home});
    // Counts both dialogs: the first was left while still processing and added nothing.
    EXPECT_EQ(done, 1);
}

TEST_F(StakeDialogsTest, ThePollerRunsExactlyWhileTheDialogIsOpen) {
    answerStake(QStringLiteral("CommitteeSigned"));
    openDashboard();
    int done = 0;
    // Taken after the dashboard is open, so stake queries made until then are not counted as the
    // dialog's.
    const int before = bridgeCalls(stakeMethod);
    ShowStakeAlert::showStakeProcessingAlert([&] { ++done; }, stakeHash);
    drain();
    EXPECT_EQ(bridgeCalls(stakeMethod), before + 1) << "a query as the dialog opens";
    nextPoll();
    EXPECT_EQ(bridgeCalls(stakeMethod), before + 2);
    EXPECT_EQ(title(), QStringLiteral("Success"));

    tap(QStringLiteral("alertClose"));
    EXPECT_EQ(routeNames(), QStringList{Routes::home});
    // Two whole periods, so that a timer merely late by one tick would still be caught.
    nextPoll();
    nextPoll();
    EXPECT_EQ(bridgeCalls(stakeMethod), before + 2);
    // The stake was already done when the image was tapped, so the silence is due to the way of
    // closing and not to the status.
    EXPECT_EQ(done, 0) << "the close image never calls back";
}

TEST_F(StakeDialogsTest, UnstakedFiresTheWithdrawIconThenQuitForEachSuchStatus) {
    answerStake(QStringLiteral("Unstaked"));
    openDashboard();
    QStringList events;
    QObject listener;
    eventBus.on<ShowWithdrawIconEvent>(&listener, [&](const ShowWithdrawIconEvent& e) {
        events << (e.visible ? QStringLiteral("withdraw icon") : QStringLiteral("no icon"));
    });
    eventBus.on<ShowQuitEvent>(&listener, [&](const ShowQuitEvent&) { events << "quit"; });
    // An empty callback is accepted here, as this status is told through events and not through
    // Done.
    ShowStakeAlert::showStakeProcessingAlert({}, stakeHash);
    drain();
    // The first pair comes from the query made on opening, before any period has passed.
    EXPECT_EQ(events, (QStringList{"withdraw icon", "quit"}));
    nextPoll(); // a tick that finds UNSTAKE_ED ends the timer
    nextPoll();
    // The first period adds one pair and the second adds none. The events do not close the dialog.
    EXPECT_EQ(events, (QStringList{"withdraw icon", "quit", "withdraw icon", "quit"}));
    EXPECT_EQ(topRoute(), ShowStakeAlert::processingRoute);
}

TEST_F(StakeDialogsTest, DepositShowsTheMainAddressAsQrCodeAndCopiesItWhole) {
    openDashboard();
    const QString address = CommonInfoHelper::instance().mainAddress;
    tap(QStringLiteral("image_add"));
    ASSERT_EQ(topRoute(), ShowDepositAddressAlert::route);
    // Four characters, six dots and four characters: the label alone is not a usable address, so
    // the code and the clipboard must hold the whole.
    EXPECT_EQ(child<QLabel>(QStringLiteral("depositAddress"))->text(),
              address.left(4) + QStringLiteral("......") + address.right(4));
    shoot(QStringLiteral("deposit_dialog"));
    // Reads back the file that shoot() has just written, so the screenshot has to come first. The
    // code is thus checked as it is drawn, not as it was meant.
    const QImage picture(QStringLiteral(OMBRIX_SCREENSHOT_DIR "/deposit_dialog.png"));
    // Comparing the whole list also demands that the picture holds exactly one readable code.
    EXPECT_EQ(decodeQrCodes(picture), QStringList{address});

    tap(QStringLiteral("depositCopy"));
    EXPECT_EQ(QApplication::clipboard()->text(), address);
    EXPECT_EQ(toastText(), QStringLiteral("Successful replication"));
    // The toast is taken away before the close image is tapped.
    overlay()->dismiss();
    settle();
    tap(QStringLiteral("alertClose"));
    EXPECT_EQ(routeNames(), QStringList{Routes::home});
}
