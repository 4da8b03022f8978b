// The quit confirmation, the quit progress with its status table, and the unstaked notice.
#include "settings_fixture.h"

#include "ui/screens/alert/quit/show_quit_alert.h"
#include "ui/screens/alert/quit/show_quit_processing_alert.h"
#include "ui/screens/alert/quit/show_quit_processing_widget.h"
#include "ui/screens/alert/quit/show_quit_widget.h"
#include "ui/ui_utils/accessibility.h"

#include <QPushButton>

namespace {

// Follows quitting from the confirmation, through a progress dialog that polls the bridge, to the
// unstaked notice. Each test sets the bridge's next answer to this method, opens a dialog and
// advances the scheduler. The progress dialog turns the reported status into three step pictures;
// on "Unstaked" it closes, sends its events, and the notice opens 500 ms later. The bridge's
// answer stays in force until replaced, so it must be set before the query that should read it.
const QString stakeMethod = QStringLiteral("bridge_queryOperatorStakeStatus");

// A list holding one record, as in [{"stake_tx_id":"tx","stake_status":"Unstaked"}]. The status is
// pasted in unescaped, so it must not contain quotes or backslashes. No amount is included.
QByteArray stakeRecord(const char* status) {
    return QByteArray(R"([{"stake_tx_id":"tx","stake_status":")") + status + "\"}]";
}

class QuitDialogs : public SettingsFixture {
protected:
    void SetUp() override {
        SettingsFixture::SetUp();
        // Staked: arriving opens nothing.
        openHome();
        // The home screen makes its own stake query on arrival. Waiting for it keeps it out of the
        // before and after counts the tests take.
        ASSERT_TRUE(waitUntil([&] { return bridgeCalls(stakeMethod) == 1; }));
        drain();
        // Later checks compare the whole event list, so whatever the arrival sent has to go first.
        events.clear();
    }

    // Opens the quit progress while the bridge answers result, after its first query.
    ShowQuitProcessingWidget* openProgress(const QByteArray& result) {
        // Set before the dialog is shown, because the dialog sends its first query without being
        // asked.
        bridgeResult(stakeMethod, result);
        const int before = bridgeCalls(stakeMethod);
        ShowQuitProcessingAlert::showQuitProcessingAlert();
        settle();
        // EXPECT and not ASSERT, since ASSERT can't be used in a function that returns a value. A
        // missed query is reported and the helper carries on.
        EXPECT_TRUE(waitUntil([&] { return bridgeCalls(stakeMethod) == before + 1; }));
        drain();
        // If the first answer was "Unstaked", the dialog has closed by now, so callers with that
        // answer look at the routes and not at this result.
        return find<ShowQuitProcessingWidget>(QStringLiteral("quitProcessingWidget"));
    }

    // The pictures of the three steps in order, to be compared as one list. The dialog must still
    // be open.
    static QStringList images(const ShowQuitProcessingWidget* dialog) {
        return {dialog->stepImage(0), dialog->stepImage(1), dialog->stepImage(2)};
    }
};

const QString ok = QStringLiteral("status_icon_ok");
const QString pending = QStringLiteral("pending_icon");

TEST_F(QuitDialogs, ConfirmationRunsTheConfirmationThenCloses) {
    int confirmed = 0;
    QStringList routesWhenConfirmed;
    // The callback notes the routes at the moment it runs, which is the only way to tell whether
    // it came before or after the dialog closed.
    ShowQuitAlert::showQuitAlert([&] {
        ++confirmed;
        routesWhenConfirmed = routeNames();
    });
    settle();
    ASSERT_EQ(topRoute(), QStringLiteral("quitAlert"));
    EXPECT_EQ(textOf(QStringLiteral("quitTitle")), QStringLiteral("Quit Operator"));
    EXPECT_EQ(textOf(QStringLiteral("quitDepositCaption")),
              QStringLiteral("Refundable Security Deposit"));
    EXPECT_EQ(textOf(QStringLiteral("quitDepositAmount")), QStringLiteral("1 BTC"));
    EXPECT_EQ(textOf(QStringLiteral("quitMessage")),
              QStringLiteral("Sure to quit operator? Your security deposit will \nbe unstaked and "
                             "added to your balance. You\u2019ll \nbe able to withdraw your funds "
                             "afterward."));
    picture(QStringLiteral("quit_dialog"));

    // The close image leaves without confirming.
    click(find<QWidget>(QStringLiteral("alertClose")));
    EXPECT_EQ(routeNames(), QStringList{Routes::home});
    EXPECT_EQ(confirmed, 0);

    ShowQuitAlert::showQuitAlert([&] {
        ++confirmed;
        routesWhenConfirmed = routeNames();
    });
    settle();
    click(find<QPushButton>(QStringLiteral("quitConfirm")));
    EXPECT_EQ(confirmed, 1);
    // The dialog is still on the stack while the callback runs and is gone afterwards: confirm
    // first, then close. A route opened from the callback would therefore land on top of a dialog
    // about to close.
    EXPECT_EQ(routesWhenConfirmed, (QStringList{Routes::home, QStringLiteral("quitAlert")}));
    EXPECT_EQ(routeNames(), QStringList{Routes::home});
}

TEST_F(QuitDialogs, StepsFollowTheStakeStatus) {
    // Here done is how many steps, from the first, are ticked: "PegoutToBeFinished" with 1 gives
    // ok, pending, pending. The three unstake statuses share 2, and a status outside the quit flow
    // counts as 0, just as a failed query does.
    struct Case {
        const char* bridgeStatus; // nullptr: the query fails
        int done;
    };
    const Case cases[] = {
        {"PeginToBeFinished", 0},      {"PegoutToBeFinished", 1},
        {"UnstakeToBeSubmitted", 2},   {"UnstakeSubmitted", 2},
        {"UnstakeSubmittedFailed", 2}, {"CommitteeSigned", 0},
        {"StakeConfirmed", 0},         {nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bridgeStatus ? c.bridgeStatus : "failed query");
        // The failing case answers with a JSON string where a list is expected, so the reply
        // arrives but can't be read as records.
        ShowQuitProcessingWidget* dialog =
            openProgress(c.bridgeStatus ? stakeRecord(c.bridgeStatus) : "\"not a list\"");
        ASSERT_TRUE(dialog);
        QStringList expected;
        for (int step = 0; step < 3; ++step)
            expected << (step < c.done ? ok : pending);
        EXPECT_EQ(images(dialog), expected);
        for (int step = 0; step < 3; ++step)
            EXPECT_EQ(Accessibility::name(dialog->findChild<QWidget*>(
                          QStringLiteral("quitStep%1Icon").arg(step + 1))),
                      step < c.done ? "Done" : "Pending")
                << "a step's picture is read as its state";
        EXPECT_EQ(topRoute(), QStringLiteral("quitProcessingAlert"));
        // Closed through the navigator, as the dialog offers no close image. Leaving it open would
        // let its poller add to the query counts of the next case.
        closeTopRoute();
        settle();
    }
}

TEST_F(QuitDialogs, ProgressWalksToUnstakedThenOpensTheNoticeHalfASecondLater) {
    ShowQuitProcessingWidget* dialog = openProgress(stakeRecord("PegoutToBeFinished"));
    ASSERT_TRUE(dialog);
    EXPECT_EQ(images(dialog), (QStringList{ok, pending, pending}));
    // No way out of it but the end of the unstake.
    EXPECT_FALSE(find<QWidget>(QStringLiteral("alertClose")));
    EXPECT_EQ(textOf(QStringLiteral("quitProcessingWarning")),
              QStringLiteral("Do not close the app"));
    // Title and word alternate, so step i has its title at 2 * i and its word at 2 * i + 1: for i
    // = 1, "Finish remaining" and "withdraw".
    const QStringList steps{"All deposits", "finished",         "Finish remaining",
                            "withdraw",     "Unstake security", "deposit"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(textOf(QStringLiteral("quitStep%1Title").arg(i + 1)), steps.at(2 * i));
        EXPECT_EQ(textOf(QStringLiteral("quitStep%1Word").arg(i + 1)), steps.at(2 * i + 1));
    }

    // The new answer shows only at the next poll, which 360,000 ms, six minutes, brings about. The
    // reply itself comes through the event loop, so the pictures are waited for and not read at
    // once.
    bridgeResult(stakeMethod, stakeRecord("UnstakeSubmitted"));
    scheduler.advance(360'000);
    ASSERT_TRUE(waitUntil([&] { return images(dialog).at(1) == ok; }));
    EXPECT_EQ(images(dialog), (QStringList{ok, ok, pending}));
    picture(QStringLiteral("quit_progress_step2"));

    bridgeResult(stakeMethod, stakeRecord("Unstaked"));
    scheduler.advance(360'000);
    // The dialog has closed itself, so its pointer must not be used from here on.
    ASSERT_TRUE(waitUntil([&] { return topRoute() == Routes::home; }));
    drain();
    // Both events are out before the notice opens, the withdraw icon first and then the quit.
    EXPECT_EQ(events, (QStringList{"withdrawIcon:true", "quit"}));

    // 499 ms must leave the home screen alone and one more must open the notice, which fixes the
    // delay at exactly 500 ms.
    scheduler.advance(499);
    EXPECT_EQ(routeNames(), QStringList{Routes::home});
    scheduler.advance(1);
    ASSERT_EQ(topRoute(), QStringLiteral("unstakedSuccessAlert"));
    EXPECT_EQ(textOf(QStringLiteral("unstakedDepositCaption")), QStringLiteral("Unstaked"));
    EXPECT_EQ(textOf(QStringLiteral("unstakedDepositAmount")), QStringLiteral("1 BTC"));
    EXPECT_EQ(textOf(QStringLiteral("unstakedMessage")),
              QStringLiteral("The security deposit has been added to your balance."));
    picture(QStringLiteral("unstaked_dialog"));
    click(find<QPushButton>(QStringLiteral("unstakedDone")));
    EXPECT_EQ(routeNames(), QStringList{Routes::home});

    // The poller ended with the dialog.
    const int calls = bridgeCalls(stakeMethod);
    // Two whole polling periods, so a poller still alive would have raised the count.
    scheduler.advance(2 * 360'000);
    drain();
    EXPECT_EQ(bridgeCalls(stakeMethod), calls);
}

TEST_F(QuitDialogs, AlreadyUnstakedClosesAtTheFirstQuery) {
    // The result is ignored because this first answer already ends the dialog, without any polling
    // period having passed.
    openProgress(stakeRecord("Unstaked"));
    EXPECT_EQ(routeNames(), QStringList{Routes::home});
    EXPECT_EQ(events, (QStringList{"withdrawIcon:true", "quit"}));
    scheduler.advance(500);
    EXPECT_EQ(topRoute(), QStringLiteral("unstakedSuccessAlert"));
}

TEST_F(QuitDialogs, PollerStopsWhenTheDialogIsTakenAway) {
    ASSERT_TRUE(openProgress(stakeRecord("PeginToBeFinished")));
    // A rejected token sends the user to the login screen with the dialog still open.
    navigatorKey.currentState()->replaceAllNamed(Routes::login);
    settle();
    const int calls = bridgeCalls(stakeMethod);
    scheduler.advance(2 * 360'000);
    drain();
    EXPECT_EQ(bridgeCalls(stakeMethod), calls);
}

TEST_F(QuitDialogs, TheDialogsStateTheDepositTheBridgeStillHolds) {
    struct Case {
        const char* amount; // the stake record's "amount"; nullptr: none sent
        QString deposit;
        QString unstakedMessage;
        const char* screenshot;
    };
    const QString added = QStringLiteral("The security deposit has been added to your balance.");
    const QString slashed = QStringLiteral("No security deposit was returned: it was slashed.");
    // In this order: no record has said anything before the first.
    const Case cases[] = {
        {nullptr, "1 BTC", added, nullptr},      {"100000000", "1 BTC", added, nullptr},
        {"50000000", "0.5 BTC", added, nullptr}, {"0", "0 BTC", slashed, "slashed"},
        {"\"1\"", "0 BTC", slashed, nullptr}, // not a number: the last amount stands
    };
    // The last amount outlives each dialog, so the cases build on one another. Amounts are divided
    // by 100,000,000: 50000000 gives 0.5 BTC. The final case sends "1" as a string, which is not
    // taken, and the 0 of the case before still stands; reordering the cases would change what
    // they expect.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount ? c.amount : "no amount");
        // The fragment brings its own leading comma and is added after the status's closing quote,
        // so leaving it empty still gives valid JSON.
        const QByteArray amount = c.amount ? QByteArray(R"(,"amount":)") + c.amount : "";
        const auto record = [&](const char* status) {
            return QByteArray(R"([{"stake_tx_id":"tx","stake_status":")") + status + '"' + amount +
                   "}]";
        };
        ASSERT_TRUE(openProgress(record("PegoutToBeFinished")));
        EXPECT_EQ(textOf(QStringLiteral("quitProcessingDepositAmount")), c.deposit);

        // Built by the same lambda, so this answer carries the same amount as the first and the
        // notice can be held to the same deposit.
        bridgeResult(stakeMethod, record("Unstaked"));
        scheduler.advance(360'000);
        ASSERT_TRUE(waitUntil([&] { return topRoute() == Routes::home; }));
        drain();
        scheduler.advance(500);
        ASSERT_EQ(topRoute(), QStringLiteral("unstakedSuccessAlert"));
        EXPECT_EQ(textOf(QStringLiteral("unstakedDepositAmount")), c.deposit);
        // The message depends on the amount: with 0 left the notice says the deposit was slashed
        // and not that it was returned.
        EXPECT_EQ(textOf(QStringLiteral("unstakedMessage")), c.unstakedMessage);
        if (c.screenshot) picture(QStringLiteral("unstaked_dialog_") + c.screenshot);
        closeTopRoute();
        settle();

        // Nothing is confirmed here, so the callback is empty. The confirmation must state the
        // remembered deposit although it is given no record, while its message stays the same for
        // every amount.
        ShowQuitAlert::showQuitAlert([] {});
        settle();
        EXPECT_EQ(textOf(QStringLiteral("quitDepositAmount")), c.deposit);
        EXPECT_EQ(textOf(QStringLiteral("quitMessage")), ShowQuitWidget::message);
        if (c.screenshot) picture(QStringLiteral("quit_dialog_") + c.screenshot);
        closeTopRoute();
        settle();
    }
}

} // namespace
