// The status card: the start sequence's branches by stake status and main balance, the range
// step, pause and resume (also with the daemon unreachable), UpdateStateEvent and the address.
#include "running_fixture.h"

#include "common/common_info_helper.h"
#include "common/event_bus.h"
#include "scoped_env.h"
#include "screenshot.h"
#include "ui/screens/alert/main/show_deposit_address_alert.h"
#include "ui/screens/alert/run/show_resume_alert.h"
#include "ui/screens/alert/run/show_set_range_alert.h"
#include "ui/screens/alert/stake/show_stake_alert.h"
#include "ui/screens/home/home_screen.h"
#include "ui/screens/home/subs/operator_status_widget.h"
#include "ui/ui_utils/accessibility.h"
#include "ui/ui_utils/text_field.h"
#include "ui/widgets/route_stack.h"

#include <QApplication>
#include <QClipboard>
#include <QJsonObject>
#include <QLabel>
#include <QTest>

namespace {

using Status = OPERATOR_RUN_STATUE;

// The dashboard's session state is a single object reached through session(), so the tests set
// runStatus there before openDashboard() and then check both that object and what the card shows.
class OperatorStatusTest : public RunningFixture {
protected:
    HomeScreen* home() const { return child<HomeScreen>(QStringLiteral("homeScreen")); }
    CommonInfoHelper& session() const { return CommonInfoHelper::instance(); }

    // The range dialog filled and confirmed; waits for the start request it leads to.
    void confirmRange(const QString& min, const QString& max) {
        // A failed ASSERT here leaves only this helper, so the calling test goes on to its own
        // expectations.
        ASSERT_EQ(topRoute(), ShowSetRangeAlert::route);
        for (const auto& [name, text] : {std::pair{QStringLiteral("minField"), min},
                                         std::pair{QStringLiteral("maxField"), max}}) {
            // Searched below the top route, so the field found belongs to the dialog and not to
            // the page under it.
            auto* field = top()->findChild<CustomTextField*>(name);
            field->setPlainText(text);
        }
        // The counter keeps growing over a test's cases, so the wait compares with the value just
        // before the tap.
        const int resumes = daemonCalls(QStringLiteral("resume"));
        tap(QStringLiteral("confirmButton"));
        ASSERT_TRUE(waitUntil([&] { return daemonCalls(QStringLiteral("resume")) > resumes; }));
        // Seeing the request counted does not mean its reply has been handled; the callers check
        // state that depends on that reply.
        drain();
    }
};

} // namespace

// Each case scripts the stake answer and the balance, presses the run button once and checks where
// the start ends. All cases share one dashboard, so each has to leave the home route on top and no
// toast behind.
TEST_F(OperatorStatusTest, StartFollowsTheStakeStatusAndTheMainBalance) {
    struct Case {
        const char* stakeStatus; // "" for no stake record, nullptr for a failed query
        qint64 mainBalance;
        QString route; // the dialog the start opens; empty for the error toast
        bool withdrawIcon;
    };
    const QString none;
    // With "CommitteeSigned" the balance decides: 50000000 opens the range dialog, 49000000 the
    // deposit address. "committeesigned" ends at the stake dialog like an empty status, so the
    // match is case-sensitive. The rows ending in a toast have 150000000, so a low balance cannot
    // be the cause.
    const Case cases[] = {
        {"CommitteeSigned", 50000000, ShowSetRangeAlert::route, false},
        {"CommitteeSigned", 49000000, ShowDepositAddressAlert::route, false},
        {"StakeSubmitted", 0, ShowStakeAlert::processingRoute, false},
        {"StakeConfirmed", 0, ShowStakeAlert::processingRoute, false},
        {"", 0, ShowStakeAlert::stakeRoute, false},
        {"committeesigned", 0, ShowStakeAlert::stakeRoute, false},
        {"Unstaked", 0, ShowStakeAlert::stakeRoute, true},
        {"PeginToBeFinished", 150000000, none, false},
        {"PegoutToBeFinished", 150000000, none, false},
        {"UnstakeToBeSubmitted", 150000000, none, false},
        {"UnstakeSubmitted", 150000000, none, false},
        {"UnstakeSubmittedFailed", 150000000, none, false},
        {nullptr, 150000000, none, false},
    };
    openDashboard();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stakeStatus ? c.stakeStatus : "failed query");
        if (c.stakeStatus)
            answerStake(QString::fromLatin1(c.stakeStatus));
        else
            bridgeResult(stakeMethod, R"("not a list")");
        explorerBalance(session().mainAddress, c.mainBalance);
        // A list rather than a flag, so the check below also catches a missing or repeated event.
        QList<bool> withdrawIcon;
        // Declared after the list its callback writes to, and therefore destroyed before it at the
        // end of each case.
        QObject listener;
        eventBus.on<ShowWithdrawIconEvent>(
            &listener, [&](const ShowWithdrawIconEvent& e) { withdrawIcon << e.visible; });
        const int queries = bridgeCalls(stakeMethod);

        tap(QStringLiteral("runButton"));
        // A start ends in a dialog or in the error toast; waiting for either lets a wrong branch
        // fail on the expectations below.
        ASSERT_TRUE(waitUntil([&] {
            return topRoute() != Routes::home || toastKind() == ToastOverlay::Kind::Error;
        }));
        drain();
        // The processing dialog asks once more as it opens.
        EXPECT_EQ(bridgeCalls(stakeMethod),
                  queries + (c.route == ShowStakeAlert::processingRoute ? 2 : 1));
        // Exactly one event per start, even after a failed query: {true} for "Unstaked", {false}
        // for the other rows.
        EXPECT_EQ(withdrawIcon, QList<bool>{c.withdrawIcon});
        if (c.route.isEmpty()) {
            EXPECT_EQ(routeNames(), QStringList{Routes::home});
            EXPECT_EQ(toastText(), QStringLiteral("Error or Current status not available"));
        } else {
            EXPECT_EQ(topRoute(), c.route);
        }
        if (c.route == ShowStakeAlert::processingRoute) {
            EXPECT_EQ(child<QLabel>(QStringLiteral("hashChip"))->toolTip(), stakeHash);
        }
        // Opening a dialog is not yet a start: the status changes only after a confirmed range.
        EXPECT_EQ(session().runStatus, Status::OPERATOR_NON);
        // The next case's wait would end at once on a dialog or error toast left over from this
        // one.
        while (topRoute() != Routes::home)
            routes()->pop();
        overlay()->dismiss();
        settle();
    }
}

// Both cases get through the range dialog alike; only the reply to the "resume" request, which
// also serves a first start, decides whether the operator counts as running.
TEST_F(OperatorStatusTest, AConfirmedRangeStartsTheOperatorUnlessTheDaemonRefuses) {
    struct Case {
        const char* what;
        QByteArray resumeReply;
        bool starts;
    };
    const Case cases[] = {
        {"accepted", R"({"status":true})", true},
        {"refused", R"({"status":false,"message":"not staked","code":4})", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        daemonBody(QStringLiteral("resume"), c.resumeReply);
        session().runStatus = Status::OPERATOR_NON;
        openDashboard();
        if (c.starts) ::shoot(statusCard(), QStringLiteral("status_card_stopped"));
        EXPECT_EQ(runImage(), QStringLiteral("start_operator"));

        tap(QStringLiteral("runButton"));
        ASSERT_TRUE(waitUntil([&] { return topRoute() == ShowSetRangeAlert::route; }));
        confirmRange(QStringLiteral("0.002"), QStringLiteral("0.05"));
        const QJsonObject range = lastDaemonBody(QStringLiteral("submit_amount_range"));
        // The typed amounts are sent as integers scaled by 100000000: 0.05 becomes 5000000 and
        // 0.002 becomes 200000.
        EXPECT_EQ(range.value("maxSupportAmount").toInteger(), 5000000);
        EXPECT_EQ(range.value("minSupportAmount").toInteger(), 200000);
        EXPECT_EQ(routeNames(), QStringList{Routes::home});
        EXPECT_EQ(session().runStatus, c.starts ? Status::OPERATOR_RUN : Status::OPERATOR_NON);
        // The picture names read the other way round: "resume" is shown while the operator runs,
        // "start_operator" while it does not.
        EXPECT_EQ(runImage(),
                  c.starts ? QStringLiteral("resume") : QStringLiteral("start_operator"));
        EXPECT_EQ(home()->operatorRunning(), c.starts);
        if (c.starts) {
            ::shoot(statusCard(), QStringLiteral("status_card_running"));
        } else {
            // The toast joins the reply's message and code.
            EXPECT_EQ(toastText(), QStringLiteral("not staked - code (4)"));
        }
    }
}

// Pausing and resuming change the local status even when no daemon answers; only the toast and the
// earnings tell the two cases apart.
TEST_F(OperatorStatusTest, PauseAndResumeWhateverTheDaemonAnswers) {
    for (const bool reachable : {true, false}) {
        SCOPED_TRACE(reachable ? "daemon up" : "daemon unreachable");
        session().runStatus = Status::OPERATOR_RUN;
        // A marker value that shows later whether resuming replaced the earnings.
        session().periodStartEarnings = 777;
        openDashboard();
        EXPECT_EQ(runImage(), QStringLiteral("resume"));
        ScopedEnv env;
        // Set after openDashboard(), so only the pause and resume requests meet the closed port.
        if (!reachable) env.set("OMBRIX_OPERATOR_PORT", QString::number(closedPort()));
        const int pauses = daemonCalls(QStringLiteral("pause"));

        tap(QStringLiteral("runButton"));
        ASSERT_TRUE(waitUntil([&] { return topRoute() == ShowResumeAlert::route; }));
        drain();
        // A request to the closed port never reaches the fake daemon, so its count stays the same.
        EXPECT_EQ(daemonCalls(QStringLiteral("pause")), pauses + (reachable ? 1 : 0));
        EXPECT_EQ(session().runStatus, Status::OPERATOR_PAUSE);
        EXPECT_EQ(runImage(), QStringLiteral("start_operator"));
        EXPECT_EQ(Accessibility::name(child(QStringLiteral("runButton"))), "Start")
            << "the button is named as its picture shows it";
        EXPECT_FALSE(home()->operatorRunning());
        if (!reachable) {
            EXPECT_EQ(toastText(), QStringLiteral("Unknown exception 1. Please try again"));
        }

        tap(QStringLiteral("resumeButton"));
        EXPECT_EQ(routeNames(), QStringList{Routes::home});
        ASSERT_TRUE(waitUntil([&] { return session().runStatus == Status::OPERATOR_RUN; }));
        drain();
        // With the daemon up, resuming replaces 777 with 4567890; without it the old figure stays.
        EXPECT_EQ(session().periodStartEarnings, reachable ? 4567890 : 777);
        EXPECT_EQ(runImage(), QStringLiteral("resume"));
        EXPECT_EQ(Accessibility::name(child(QStringLiteral("runButton"))), "Pause");
        EXPECT_TRUE(home()->operatorRunning());
    }
}

// The event carries OPERATOR_RUN, yet the status ends as OPERATOR_NON: the card does not adopt the
// value it is sent.
TEST_F(OperatorStatusTest, UpdateStateEventStopsShowingARunningOperator) {
    session().runStatus = Status::OPERATOR_RUN;
    openDashboard();
    // Counts requests to all peers, so a stray call to any of them would show.
    const qsizetype requests = peers.requests.size();
    eventBus.fire(UpdateStateEvent{Status::OPERATOR_RUN});
    settle();
    EXPECT_EQ(session().runStatus, Status::OPERATOR_NON);
    EXPECT_EQ(runImage(), QStringLiteral("start_operator"));
    EXPECT_EQ(peers.requests.size(), requests) << "no request to anyone";
}

TEST_F(OperatorStatusTest, TheAddressIsShownShortAndCopiedWhole) {
    openDashboard();
    const QString address = session().mainAddress;
    // The short form has 4 + 6 + 4 = 14 characters, so with 31 or more the clipboard check can
    // tell the whole address from the shown one.
    ASSERT_GE(address.size(), 31);
    EXPECT_EQ(child<QLabel>(QStringLiteral("statusAddress"))->text(),
              address.left(4) + QStringLiteral("......") + address.right(4));
    tap(QStringLiteral("statusCopy"));
    EXPECT_EQ(QApplication::clipboard()->text(), address);
    EXPECT_EQ(toastKind(), ToastOverlay::Kind::Success);
    EXPECT_EQ(toastText(), QStringLiteral("Successful replication"));

    EXPECT_FALSE(home()->showSetting());
    tap(QStringLiteral("statusSetting"));
    EXPECT_TRUE(home()->showSetting());
}
