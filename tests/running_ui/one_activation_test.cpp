// Double and triple clicks on every opener of a dialog or a request sequence: one request, one
// dialog. The clicks go to the opener itself, as a pointer's clicks do before a dialog covers
// it (and as a keyboard's activations would), so the opener has to drop them on its own.
#include "running_fixture.h"

#include "common/common_info_helper.h"
#include "common/event_bus.h"
#include "ui/screens/alert/main/show_deposit_address_alert.h"
#include "ui/screens/alert/run/show_resume_alert.h"
#include "ui/screens/alert/run/show_set_range_alert.h"
#include "ui/screens/alert/stake/show_stake_alert.h"
#include "ui/ui_utils/accessibility.h"
#include "ui/widgets/route_stack.h"

#include <QTest>
#include <functional>
#include <vector>

namespace {

const QString home = Routes::home;

class OneActivationTest : public RunningFixture {
protected:
    // One click on a widget anywhere in the window, and what it starts is let in.
    void clickOnce(const QString& name) {
        QWidget* widget = child(name);
        ASSERT_NE(widget, nullptr) << name.toStdString();
        clickRepeatedly(widget, 1);
        drain();
        scheduler.advance(0);
        settle();
    }
    void openPanel() { clickOnce(QStringLiteral("statusSetting")); }
    struct Row {
        const char* what;
        std::function<void()> arrange; // brings the opener on screen
        QString opener;                // object name in the window
        QString request;               // daemon endpoint, or the bridge's stake query ("" for none)
        int requests;                  // how many of them the clicks send
        QStringList stack;             // the routes afterwards
    };
    // Every opener of a dialog or a request sequence, and what one activation of it does.
    std::vector<Row> openers() {
        const QString stake = QStringLiteral("stake");
        const auto running = [] {
            CommonInfoHelper::instance().runStatus = OPERATOR_RUN_STATUE::OPERATOR_RUN;
        };
        const auto notStaked = [this] { answerStake(QString()); };
        return {
            {"run button, not staked",
             notStaked,
             "runButton",
             stakeMethod,
             1,
             {home, ShowStakeAlert::stakeRoute}},
            {"run button, staked and funded",
             {},
             "runButton",
             stakeMethod,
             1,
             {home, ShowSetRangeAlert::route}},
            {"run button while running",
             running,
             "runButton",
             "pause",
             1,
             {home, ShowResumeAlert::route}},
            {"run button while the stake it started is processing",
             [this] {
                 answerStake(QString());
                 clickOnce(QStringLiteral("runButton"));
                 waitForTop(ShowStakeAlert::stakeRoute);
                 answerStake(QStringLiteral("StakeSubmitted"));
                 clickOnce(QStringLiteral("stakeButton"));
                 waitForTop(ShowStakeAlert::processingRoute);
             },
             "runButton",
             stakeMethod,
             0,
             {home, ShowStakeAlert::processingRoute}},
            {"add icon", {}, "image_add", "", 0, {home, ShowDepositAddressAlert::route}},
            {"reduction icon",
             [] { eventBus.fire(ShowWithdrawIconEvent{true}); },
             "image_reduction",
             "",
             0,
             {home, QStringLiteral("withdrawAlert")}},
            {"slashing banner",
             [this] {
                 // A dashboard whose operator record says slashed.
                 const QString info = QStringLiteral("bridge_queryOperatorInfo");
                 bridgeResult(info, R"({"minSupportAmount":250000,"maxSupportAmount":5000000,)"
                                    R"("status":"Slashed"})");
                 openDashboard();
                 waitUntil([&] { return child(QStringLiteral("slashedBanner"))->isVisible(); });
                 bridgeResult(info, R"({"minSupportAmount":250000,"maxSupportAmount":5000000,)"
                                    R"("status":"Active"})");
             },
             "slashedBanner",
             "",
             0,
             {home, QStringLiteral("slashedAlert")}},
            {"Tutorial",
             [this] { openPanel(); },
             "settingTutorial",
             "",
             0,
             {home, QStringLiteral("newHelpAlert")}},
            {"Log Out",
             [this] { openPanel(); },
             "settingLogOut",
             "",
             0,
             {home, QStringLiteral("logoutAlert")}},
            {"Show secret phrases",
             [this] {
                 openPanel();
                 clickOnce(QStringLiteral("settingExportArrow"));
             },
             "settingShowPhrase",
             "",
             0,
             {home, QStringLiteral("mnemonicAlert")}},
            {"Quit Operator",
             [this] { openPanel(); },
             "settingQuit",
             "",
             0,
             {home, QStringLiteral("quitAlert")}},
            // Buttons of dialogs that send a request or end their dialog.
            {"Stake",
             [=, this] {
                 notStaked();
                 clickOnce(QStringLiteral("runButton"));
                 waitForTop(ShowStakeAlert::stakeRoute);
             },
             "stakeButton",
             stake,
             1,
             {home, ShowStakeAlert::processingRoute}},
            {"Done of a finished stake",
             [this] {
                 answerStake(QStringLiteral("StakeSubmitted"));
                 clickOnce(QStringLiteral("runButton"));
                 waitForTop(ShowStakeAlert::processingRoute);
                 answerStake(QStringLiteral("CommitteeSigned"));
                 scheduler.advance(360 * 1000); // the next poll finds the stake done
                 drain();
             },
             "doneButton",
             "",
             0,
             {home, ShowSetRangeAlert::route}},
            {"Confirm of the range",
             [this] {
                 clickOnce(QStringLiteral("runButton"));
                 waitForTop(ShowSetRangeAlert::route);
             },
             "confirmButton",
             "submit_amount_range",
             1,
             {home}},
            {"Resume",
             [=, this] {
                 running();
                 clickOnce(QStringLiteral("runButton"));
                 waitForTop(ShowResumeAlert::route);
             },
             "resumeButton",
             "resume",
             1,
             {home}},
            {"Withdraw",
             [this] {
                 daemonBody(QStringLiteral("collect_utxos"), R"({"status":true})");
                 clickOnce(QStringLiteral("image_reduction"));
             },
             "withdrawConfirm",
             "collect_utxos",
             1,
             {home}},
            {"Confirm of the quit",
             [this] {
                 daemonBody(QStringLiteral("unstake"), R"({"status":true})");
                 openPanel();
                 clickOnce(QStringLiteral("settingQuit"));
             },
             "quitConfirm",
             "unstake",
             1,
             {home, QStringLiteral("quitProcessingAlert")}},
            {"copy of the phrase",
             [this] {
                 openPanel();
                 clickOnce(QStringLiteral("settingShowPhrase"));
             },
             "mnemonicCopy",
             "",
             0,
             {home}},
            {"close image",
             [this] { clickOnce(QStringLiteral("image_add")); },
             "alertClose",
             "",
             0,
             {home}},
        };
    }
    // The row's request count so far.
    int sent(const Row& row) {
        if (row.request.isEmpty()) return 0;
        return row.request == stakeMethod ? bridgeCalls(stakeMethod) : daemonCalls(row.request);
    }
    // Lets the row's activation run to its dialog and requests.
    void settleRow(const Row& row, int before) {
        waitUntil([&] {
            scheduler.advance(0); // a dialog that follows another on the next turn
            return routeNames() == row.stack && sent(row) - before >= row.requests;
        });
        drain();
        settle();
    }

    // Waits for a dialog, also one that follows another on the next turn, and its first replies.
    void waitForTop(const QString& route) {
        ASSERT_TRUE(waitUntil([&] {
            scheduler.advance(0);
            return topRoute() == route;
        })) << route.toStdString();
        drain();
    }
};

} // namespace

TEST_F(OneActivationTest, RepeatedClicksOnAnOpenerMakeOneRequestAndOneDialog) {
    for (const Row& row : openers()) {
        for (const int clicks : {2, 3}) {
            SCOPED_TRACE(std::string(row.what) + ", " + std::to_string(clicks) + " clicks");
            CommonInfoHelper::instance().runStatus = OPERATOR_RUN_STATUE::OPERATOR_NON;
            answerStake(QStringLiteral("CommitteeSigned"));
            openDashboard();
            if (row.arrange) row.arrange();
            const int before = sent(row);
            QWidget* opener = child(row.opener);
            ASSERT_NE(opener, nullptr) << row.opener.toStdString();

            clickRepeatedly(opener, clicks);
            settleRow(row, before);

            EXPECT_EQ(sent(row) - before, row.requests);
            EXPECT_EQ(routeNames(), row.stack);
        }
    }
}

// A pointer's double click on an opener: the second click lands where the opener was, on
// whatever the first one brought there, which may be a button of the dialog it opened.
TEST_F(OneActivationTest, APointersDoubleClickOnAnOpenerNeverPressesTheDialogUnderIt) {
    QStringList buttonsUnder;
    for (const Row& row : openers()) {
        SCOPED_TRACE(row.what);
        CommonInfoHelper::instance().runStatus = OPERATOR_RUN_STATUE::OPERATOR_NON;
        answerStake(QStringLiteral("CommitteeSigned"));
        openDashboard();
        if (row.arrange) row.arrange();
        settle();
        const int before = sent(row);
        QWidget* opener = child(row.opener);
        ASSERT_NE(opener, nullptr) << row.opener.toStdString();
        const QPoint at = opener->mapTo(window(), opener->rect().center());

        pointerDoubleClick(at, 150, [&] {
            settleRow(row, before);
            // What the second click meets: a control of the dialog now on top?
            QWidget* under = window()->childAt(at);
            for (QWidget* w = under; w && w != top(); w = w->parentWidget()) {
                if (top()->isAncestorOf(w) && RouteStack::takesTab(w)) {
                    buttonsUnder << QString::fromLatin1(row.what) + ": " + Accessibility::name(w);
                    break;
                }
            }
        });
        drain();
        settle();

        EXPECT_EQ(sent(row) - before, row.requests);
        EXPECT_EQ(routeNames(), row.stack);
    }
    // Rows whose second click met a button of the dialog the first one brought (the rest met
    // the dimmed page or a dialog's text): the dialog took no press from it.
    EXPECT_TRUE(buttonsUnder.contains(QStringLiteral("Stake: Done")) &&
                buttonsUnder.contains(QStringLiteral("Done of a finished stake: Confirm")))
        << buttonsUnder.join("; ").toStdString();
    RecordProperty("buttonsUnder", buttonsUnder.join("; ").toStdString());
}

TEST_F(OneActivationTest, AnOpenerTakesANewActivationOnceItsDialogOrSequenceHasEnded) {
    openDashboard();
    // Closed by its close image, the dialog lets its opener open it again.
    clickOnce(QStringLiteral("image_add"));
    ASSERT_EQ(routeNames(), (QStringList{home, ShowDepositAddressAlert::route}));
    clickOnce(QStringLiteral("alertClose"));
    clickOnce(QStringLiteral("image_add"));
    EXPECT_EQ(routeNames(), (QStringList{home, ShowDepositAddressAlert::route}));
    clickOnce(QStringLiteral("alertClose"));

    // A start that ended on the error toast takes the next press.
    bridgeResult(stakeMethod, R"("not a list")");
    const int queries = bridgeCalls(stakeMethod);
    clickOnce(QStringLiteral("runButton"));
    ASSERT_TRUE(waitUntil([&] { return bridgeCalls(stakeMethod) == queries + 1; }));
    drain();
    clickOnce(QStringLiteral("runButton"));
    EXPECT_TRUE(waitUntil([&] { return bridgeCalls(stakeMethod) == queries + 2; }));
}
