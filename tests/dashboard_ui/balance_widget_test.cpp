/*
 * Tests the balance card through its widgets, found by object name, while the fixture's peers
 * answer for the daemon, the explorer and the price service. A test changes a peer's answer, moves
 * the scheduler by one period of 360 seconds and waits for a request or a text that shows the new
 * round has come in. Request counters are read before the clock moves, so that a reply from an
 * earlier round cannot pass for the new one. The last tests turn to the card's two sides: the
 * animated scroll between them, and what the keyboard and accessibility tools reach on each.
 */
#include "dashboard_fixture.h"
#include "ui/widgets/route_stack.h"

#include "common/event_bus.h"
#include "screenshot.h"
#include "ui/screens/home/subs/balance_widget.h"
#include "ui/ui_utils/accessibility.h"
#include "ui/ui_utils/pie_chart.h"
#include "ui/ui_utils/rounded_progress_bar.h"
#include "ui/ui_utils/screen_utils.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

namespace {

const QString mainAddress =
    QStringLiteral("tb1pmainaddressforthedashboardtests0000000000000000000000000");

} // namespace

class BalanceWidgetTest : public DashboardFixture {
protected:
    // The helpers below search in hosted, so the view has to go through host() before any of them
    // is used. The returned pointer is for tests that ask the view itself, such as for its scroll
    // offset.
    BalanceWidget* open() {
        auto* view = new BalanceWidget;
        host(view);
        return view;
    }
    // A missing label gives a text such as "<no countLarge>", so a renamed widget shows up in the
    // comparison instead of crashing the test.
    QString textOf(const char* name) const {
        auto* label = hosted->findChild<QLabel*>(QString::fromLatin1(name));
        return label ? label->text() : QStringLiteral("<no %1>").arg(name);
    }
    // Takes the name without its "pie" prefix. The two values are percentages, the operating share
    // and the rest, and add up to 100.
    QList<double> pie(const char* name) const {
        return dynamic_cast<PieChart*>(hosted->findChild<QWidget*>(QStringLiteral("pie") + name))
            ->values();
    }
    double bar() const {
        return dynamic_cast<RoundedLinearProgressIndicator*>(
                   hosted->findChild<QWidget*>("operatingBar"))
            ->value();
    }
    // Shown on its side of the card, whichever side is in view.
    bool shown(const char* name) const {
        // isHidden() tells whether the widget itself was hidden and ignores its parents, while
        // isVisible() would be false for everything on a side that is out of view.
        auto* widget = hosted->findChild<QWidget*>(QString::fromLatin1(name));
        return widget && !widget->isHidden();
    }
    // Covers amounts and counts on both sides of the card. The order matters to callers: index 0
    // is the total balance, which one test replaces in the expected list.
    QStringList frontTexts() const {
        QStringList texts;
        for (const char* name : {"totalBalance", "balanceUsd", "totalEarnings", "todayEarnings",
                                 "monthEarnings", "operatingAmount", "availableAmount",
                                 "countTxnGas", "countSmall", "countMedium", "countLarge"})
            texts << textOf(name);
        return texts;
    }
};

// Looks at the card before the event loop has delivered a reply, then again once all are in. The
// starting "0 BTC" of the earnings differs from the "0.0 BTC" that a reply of zero would give.
TEST_F(BalanceWidgetTest, ShowsZerosBeforeAnyReplyThenEveryValueInItsFormat) {
    open();
    EXPECT_EQ(frontTexts(), (QStringList{"0.000000 BTC", "$ 0.00", "0 BTC", "0 BTC Today", "+0 BTC",
                                         "0.000000 BTC", "0.000000 BTC", "0", "0", "0", "0"}));
    for (const char* name : {"TxnGas", "Small", "Medium", "Large"})
        EXPECT_EQ(pie(name), (QList<double>{0.0, 100.0})) << name;
    EXPECT_EQ(bar(), 0.0);
    EXPECT_FALSE(shown("lowBalanceChip"));
    EXPECT_FALSE(shown("image_reduction"));
    EXPECT_TRUE(shown("image_add"));

    // The dollar value needs the balance first and then a price, so its change marks the end of
    // that chain. The bar leaves 0 when the operating amounts arrive.
    ASSERT_TRUE(waitUntil([&] { return textOf("balanceUsd") != "$ 0.00"; }));
    ASSERT_TRUE(waitUntil([&] { return textOf("countLarge") == "0" && bar() > 0; }));
    drain();
    EXPECT_EQ(frontTexts(), (QStringList{"1.500500 BTC", "$ 96032.00", "0.0456789 BTC",
                                         "0.00012345 BTC Today", "+0.02345 BTC", "0.400000 BTC",
                                         "0.600000 BTC", "12", "1000", "8", "0"}));
    EXPECT_EQ(pie("TxnGas"), (QList<double>{25.0, 75.0}));
    EXPECT_EQ(pie("Small"), (QList<double>{1.0, 99.0})) << "0.4 % is drawn as 1 %";
    EXPECT_EQ(pie("Medium"), (QList<double>{75.0, 25.0}));
    // The minimum of 1 % holds for a share above zero only. With no outputs counted the pie stays
    // at 0 and 100.
    EXPECT_EQ(pie("Large"), (QList<double>{0.0, 100.0}));
    // 0.4 operating and 0.6 available: 0.4 / (0.4 + 0.6) = 0.4.
    EXPECT_DOUBLE_EQ(bar(), 0.4);
    EXPECT_FALSE(shown("lowBalanceChip"));
    ::shoot(hosted.get(), QStringLiteral("balance_front"));
}

// Two bad rounds after a good one. Each part of the card keeps its last good value by itself, so
// in the second round a new balance appears beside a dollar value that could not be renewed.
TEST_F(BalanceWidgetTest, RepliesWithAnErrorOrOfAnotherShapeKeepWhatIsShown) {
    open();
    ASSERT_TRUE(waitUntil([&] { return textOf("balanceUsd") == "$ 96032.00"; }));
    ASSERT_TRUE(waitUntil([&] { return textOf("countSmall") == "1000"; }));
    drain();
    // Taken after the first round is complete; a reply still on its way would later look like a
    // change made by a bad one.
    const QStringList shownBefore = frontTexts();

    struct Round {
        const char* what;
        std::function<void()> answer;
        bool asksPrice; // only an accepted balance asks for its dollar value
    };
    const Round rounds[] = {
        {"errors",
         [&] {
             for (const char* endpoint :
                  {"earnings", "address_balance_details", "address_utxo_stats"})
                 daemonBody(endpoint, R"({"status":false,"message":"busy","code":9})");
             // One of the balance lookups fails and the whole balance is dropped. A sum without
             // the deposit address would be a wrong total, so no price is asked for either.
             peers.on("/api/v2/address/tb1pdeposit",
                      [](const QByteArray&) { return QByteArray(R"({"error":"down"})"); });
         },
         false},
        {"other shapes",
         [&] {
             // A number sent as text makes the entire earnings reply unusable, the two well-formed
             // fields included.
             daemonData("earnings", R"({"today_earnings":"1","monthly_earnings":1,)"
                                    R"("total_earnings":1})");
             daemonData("address_balance_details", R"({"pegin":{"operating_amount":1}})");
             daemonData("address_utxo_stats", R"({"deposit":{"total_utxo_count":"12"}})");
             // Undoes the failure of the round before, so that this time the balance is accepted.
             explorerBalance("tb1pdeposit", 0);
             peers.on("/api/v1/prices", [](const QByteArray&) { return QByteArray("{}"); });
             explorerBalance(mainAddress, 20000000); // the balance is new, its price is not
         },
         true},
    };
    for (const Round& round : rounds) {
        SCOPED_TRACE(round.what);
        round.answer();
        // Both counters are read after the answers are changed and before the clock moves, so a
        // higher count can come only from the new round.
        const int earnings = daemonCalls("earnings");
        const int prices = peers.count("/api/v1/prices");
        scheduler.advance(360 * 1000);
        ASSERT_TRUE(waitUntil([&] { return daemonCalls("earnings") > earnings; }));
        if (round.asksPrice) {
            // The price request follows an accepted balance, so waiting for it in the first round
            // would run into the time limit.
            ASSERT_TRUE(waitUntil([&] { return peers.count("/api/v1/prices") > prices; }));
        }
        drain();
    }
    QStringList expected = shownBefore;
    // 20000000 units on the main address are 0.2 coins, and the other wallets add 0.0005. The 0.2
    // also lies under the limit for the low balance chip, which is why it shows at the end.
    expected[0] = "0.200500 BTC";
    EXPECT_EQ(frontTexts(), expected) << "only the balance is new; its dollar value stays";
    EXPECT_TRUE(shown("lowBalanceChip"));
}

// The limit is 50000000 units, half a coin, and is not itself low: one unit less brings up the
// chip. The deposit address holds ten times that much and must not hide it.
TEST_F(BalanceWidgetTest, LowBalanceIsJudgedOnTheMainWalletAlone) {
    struct Case {
        qint64 main;
        bool low;
    };
    explorerBalance("tb1pdeposit", 500000000); // plenty elsewhere changes nothing
    open();
    ASSERT_TRUE(waitUntil([&] { return peers.count("/api/v1/prices") == 1; }));
    for (const Case& c : {Case{50000000, false}, Case{49999999, true}, Case{0, true}}) {
        SCOPED_TRACE(c.main);
        explorerBalance(mainAddress, c.main);
        const int prices = peers.count("/api/v1/prices");
        scheduler.advance(360 * 1000);
        // The price is asked for once the balance is in, so the higher count tells that the new
        // amount has been taken up.
        ASSERT_TRUE(waitUntil([&] { return peers.count("/api/v1/prices") > prices; }));
        EXPECT_EQ(shown("lowBalanceChip"), c.low);
    }
}

TEST_F(BalanceWidgetTest, EarningsWriteTheirShortestForm) {
    // Amounts come in units of a hundred-millionth of a coin: 1 is written 1e-8, 50 is 5e-7 and
    // 12345 is 0.00012345. Whole values keep one decimal, so 100000000 gives 1.0 and 0 gives 0.0.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"today_earnings":50,"monthly_earnings":100000000,"total_earnings":1})",
         "1e-8 BTC|5e-7 BTC Today|+1.0 BTC"},
        {R"({"today_earnings":0,"monthly_earnings":150000000,"total_earnings":12345})",
         "0.00012345 BTC|0.0 BTC Today|+1.5 BTC"},
    };
    open();
    // The first run has been answered: from here on each tick makes a request of its own.
    ASSERT_TRUE(waitUntil([&] { return textOf("totalEarnings") == "0.0456789 BTC"; }));
    for (const auto& [reply, expected] : cases) {
        daemonData("earnings", reply);
        scheduler.advance(360 * 1000);
        EXPECT_TRUE(waitUntil([&] {
            // The three labels are compared as one text, so the wait ends only when all of them
            // show the new reply.
            return QStringList{textOf("totalEarnings"), textOf("todayEarnings"),
                               textOf("monthEarnings")}
                       .join('|') == expected;
        })) << expected;
    }
}

TEST_F(BalanceWidgetTest, WithdrawIconFollowsTheEventAndTheIconsCallTheirHooks) {
    openApp(); // the window the withdraw dialog opens in
    open();
    // The card takes up the event through the event loop, hence a wait and not a direct check
    // after each fire.
    eventBus.fire(ShowWithdrawIconEvent{true});
    ASSERT_TRUE(waitUntil([&] { return shown("image_reduction"); }));
    QTest::mouseClick(hosted->findChild<QWidget*>("image_reduction"), Qt::LeftButton);
    EXPECT_EQ(routes()->routeNames().last(), QStringLiteral("withdrawAlert"));
    // The "add" icon's deposit dialog is tested with the dialog, over the dashboard.
    eventBus.fire(ShowWithdrawIconEvent{false});
    EXPECT_TRUE(waitUntil([&] { return !shown("image_reduction"); }));
}

TEST_F(BalanceWidgetTest, ChevronsScrollTheStripInThreeHundredMilliseconds) {
    // 0.4 coins is under the low balance limit, so that the chip is there for the picture of the
    // back.
    explorerBalance(mainAddress, 40000000);
    auto* view = open();
    ASSERT_TRUE(waitUntil([&] { return shown("lowBalanceChip"); }));
    ASSERT_TRUE(waitUntil([&] { return textOf("countSmall") == "1000"; }));
    drain();
    // The full way of the strip in device units. The limits below are parts of it and hold at any
    // screen scale.
    const double back = ScreenUtils::du(521);
    QTest::mouseClick(hosted->findChild<QWidget*>("chevronNext"), Qt::LeftButton);
    // Half of the 300 ms. The offset may differ from the middle by a tenth of the full way,
    // because frames do not fall exactly on this moment.
    scheduler.advance(150);
    // Frames come every 16 ms: near half way at half time, slow at both ends.
    EXPECT_NEAR(view->scrollOffset(), back / 2, back / 10);
    // At 290 ms the strip is within 1 % of its end but not there: the movement slows down and must
    // not arrive early.
    scheduler.advance(140);
    EXPECT_GT(view->scrollOffset(), back * 0.99);
    EXPECT_LT(view->scrollOffset(), back);
    scheduler.advance(9);
    // 150 + 140 + 9 + 1 make 300 ms, when the offset has to be exactly the end and not just near
    // it.
    scheduler.advance(1);
    EXPECT_DOUBLE_EQ(view->scrollOffset(), back);
    settle();
    ::shoot(hosted.get(), QStringLiteral("balance_back_low_balance"));

    QTest::mouseClick(hosted->findChild<QWidget*>("chevronBack"), Qt::LeftButton);
    scheduler.advance(300);
    EXPECT_DOUBLE_EQ(view->scrollOffset(), 0.0);
}

TEST_F(BalanceWidgetTest, TheSideOutOfViewIsHiddenAndTheFocusCrossesWithTheCard) {
    open();
    drain();
    // A widget has the focus only while its window is the active one, so the focus checks below
    // would fail without this.
    QApplication::setActiveWindow(hosted.get());
    auto* next = hosted->findChild<QWidget*>("chevronNext");
    auto* back = hosted->findChild<QWidget*>("chevronBack");
    auto* operating = hosted->findChild<QWidget*>("operatingAmount");
    EXPECT_FALSE(Accessibility::inTree(back)) << "the back is out of view";
    EXPECT_FALSE(Accessibility::inTree(operating));
    EXPECT_TRUE(Accessibility::inTree(next));

    next->setFocus(Qt::TabFocusReason);
    // Return has to work like a click on the chevron, since the keyboard user stands on it.
    QTest::keyClick(next, Qt::Key_Return);
    // Stops in the middle of the move, where neither side may be hidden yet: both are partly in
    // view.
    scheduler.advance(150);
    EXPECT_TRUE(Accessibility::inTree(back) && Accessibility::inTree(next))
        << "both sides show while the strip moves";
    scheduler.advance(150);
    EXPECT_FALSE(Accessibility::inTree(next));
    EXPECT_TRUE(Accessibility::inTree(operating));
    // The chevron that was pressed has just been hidden. Had the focus stayed with it, the next
    // key would go nowhere.
    EXPECT_TRUE(back->hasFocus()) << "the focus went over with the card";

    // The way back, started from the chevron that received the focus; it works only if the focus
    // really crossed over.
    QTest::keyClick(back, Qt::Key_Return);
    scheduler.advance(300);
    EXPECT_FALSE(Accessibility::inTree(back));
    EXPECT_TRUE(next->hasFocus());
    EXPECT_TRUE(Accessibility::isReachable(next));
    EXPECT_FALSE(Accessibility::isReachable(back)) << "nor does Tab reach the hidden side";
}
