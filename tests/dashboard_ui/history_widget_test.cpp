#include "dashboard_fixture.h"

#include "screenshot.h"
#include "ui/screens/home/subs/history_widget.h"

#include <QDateTime>
#include <QLabel>
#include <QTest>

namespace {

QByteArray task(qint64 amount, const QByteArray& hash, const QString& updatedAt) {
    return R"({"amount":)" + QByteArray::number(amount) + R"(,"tx_hash":")" + hash +
           R"(","updated_at":")" + updatedAt.toUtf8() + "\"}";
}

QString utcAgo(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(FakeScheduler::start - ms, Qt::UTC).toString(Qt::ISODate);
}

} // namespace

class HistoryWidgetTest : public DashboardFixture {
protected:
    HistoryWidgetWidget* open() {
        auto* view = new HistoryWidgetWidget([this](bool e) { expandCalls << e; });
        host(view);
        return view;
    }
    QStringList row(int i) const {
        auto* r = hosted->findChild<QWidget*>(QStringLiteral("historyRow%1").arg(i));
        if (!r) return {};
        QStringList cells;
        for (const char* name : {"cellStatus", "cellType", "cellAmount", "cellHash", "cellTime"})
            cells << r->findChild<QLabel*>(name)->text();
        return cells;
    }
    int rows() const {
        int n = 0;
        while (hosted->findChild<QWidget*>(QStringLiteral("historyRow%1").arg(n)))
            ++n;
        return n;
    }
    QString textOf(const char* name) const {
        return hosted->findChild<QLabel*>(QString::fromLatin1(name))->text();
    }
    void click(const char* name) {
        QTest::mouseClick(hosted->findChild<QWidget*>(QString::fromLatin1(name)), Qt::LeftButton);
    }

    QList<bool> expandCalls;
};

TEST_F(HistoryWidgetTest, TheListLoadsAtCreationOnExpandAndOnTabsNeverByTimer) {
    auto* view = open();
    ASSERT_TRUE(waitUntil([&] { return daemonCalls("pending_pegin_tasks") == 1; }));
    ASSERT_TRUE(waitUntil([&] { return textOf("pendingSum") == "4"; }));
    EXPECT_FALSE(view->expanded()) << "loaded while collapsed";

    daemonData("processing_stats", R"({"pending":{"pegin_count":5,"pegout_count":2}})");
    scheduler.advance(360 * 1000);
    ASSERT_TRUE(waitUntil([&] { return textOf("pendingSum") == "7"; }));
    drain();
    EXPECT_EQ(daemonCalls("pending_pegin_tasks"), 1) << "the counts refresh, the list does not";
    EXPECT_EQ(textOf("pendingPegins"), "5");
    EXPECT_EQ(textOf("pendingPegouts"), "2");

    click("historyArrow");
    click("historyArrow");
    click("historyArrow");
    EXPECT_EQ(expandCalls, (QList<bool>{true, false, true}));
    ASSERT_TRUE(waitUntil([&] { return daemonCalls("pending_pegin_tasks") == 3; }));
    click("tabWithdraw");
    click("tabWithdraw");
    ASSERT_TRUE(waitUntil([&] { return daemonCalls("pending_pegout_tasks") == 2; }));
    click("tabDeposit");
    ASSERT_TRUE(waitUntil([&] { return daemonCalls("pending_pegin_tasks") == 4; }));
    drain();
    EXPECT_EQ(view->tabIndex(), 0);
}

TEST_F(HistoryWidgetTest, RowsOfTheWithdrawTab) {
    constexpr qint64 minute = 60 * 1000;
    const QByteArray hash = "b2c4e6f8a0b2c4e6f8a0b2c4e6f8a0b2c4e6f8a0b2c4e6f8a0b2c4e6f8a0d1e9";
    daemonData("pending_pegout_tasks",
               "{\"tasks\":[" + task(150000000, hash, utcAgo(90 * 1000)) + "," +
                   task(100000000, hash, utcAgo(59 * minute)) + "," +
                   task(1, hash, utcAgo(25 * 60 * minute)) + "," +
                   // The daemon's old local form, without an offset, is 8 hours ahead.
                   task(12345, hash,
                        QDateTime::fromMSecsSinceEpoch(FakeScheduler::start - 450 * minute)
                            .toString("yyyy-MM-ddTHH:mm:ss")) +
                   "]}");
    auto* view = open();
    click("historyArrow");
    click("tabWithdraw");
    EXPECT_EQ(rows(), 0) << "a tab tap empties the list at once";
    ASSERT_TRUE(waitUntil([&] { return rows() == 4; }));
    EXPECT_EQ(view->tabIndex(), 1);
    EXPECT_EQ(row(0),
              (QStringList{"Pending", "Withdraw", "1.5 BTC", "b2c4...d1e9", "1 minutes age"}));
    EXPECT_EQ(row(1),
              (QStringList{"Pending", "Withdraw", "1 BTC", "b2c4...d1e9", "59 minutes age"}));
    EXPECT_EQ(row(2),
              (QStringList{"Pending", "Withdraw", "0.00000001 BTC", "b2c4...d1e9", "1 day age"}));
    EXPECT_EQ(row(3), (QStringList{"Pending", "Withdraw", "0.00012345 BTC", "b2c4...d1e9",
                                   "1 minutes age"}));
    ASSERT_TRUE(waitUntil([&] { return textOf("pendingSum") == "4"; }));
    EXPECT_EQ(textOf("pendingSum"), "4") << "the sum of the counts, not the rows";
    settle();
    ::shoot(hosted.get(), QStringLiteral("history_withdraw_tab"));

    // A failed load leaves the list empty; the daemon client has told the user.
    daemonBody("pending_pegout_tasks", R"({"status":false,"message":"busy","code":9})");
    click("tabWithdraw");
    EXPECT_TRUE(waitUntil([&] { return daemonCalls("pending_pegout_tasks") == 2; }));
    drain();
    EXPECT_EQ(rows(), 0);
    EXPECT_TRUE(view->tasks().isEmpty());
}

TEST_F(HistoryWidgetTest, AQuickTabSwitchShowsTheLastTabsList) {
    daemonData("pending_pegin_tasks",
               "{\"tasks\":[" + task(1, "pegin-hash-0001", utcAgo(0)) + "]}");
    daemonData("pending_pegout_tasks",
               "{\"tasks\":[" + task(2, "pegout-hash-0002", utcAgo(0)) + "]}");
    auto* view = open();
    click("historyArrow");
    click("tabWithdraw");
    click("tabDeposit");
    ASSERT_TRUE(waitUntil([&] { return daemonCalls("pending_pegin_tasks") == 3; }));
    drain();
    ASSERT_EQ(rows(), 1);
    EXPECT_EQ(row(0)[1], "Deposit");
    EXPECT_EQ(view->tasks()[0].txHash, "pegin-hash-0001");
}
