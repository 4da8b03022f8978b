/*
 * Checks the history card and the table model behind it. The card tests set task lists for the two
 * daemon commands, pending_pegin_tasks and pending_pegout_tasks, then click the arrow or a tab and
 * read the cells through the table's model; the call count of each command tells which action
 * caused a load. Dates are written relative to the fake clock's start, so the ages shown change
 * only when a test advances the scheduler. The model test skips the card and feeds the same JSON
 * to the model by two routes, which must agree.
 */
#include "dashboard_fixture.h"

#include "common/payload_error.h"
#include "network/apis/pending_task_list.h"
#include "network/http/json_text.h"
#include "screenshot.h"
#include "ui/screens/home/subs/history_task_model.h"
#include "ui/screens/home/subs/history_widget.h"
#include "ui/ui_utils/accessibility.h"

#include <QAccessible>
#include <QApplication>
#include <QDateTime>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QTest>

namespace {

// One entry of a task list. The amount is in hundred-millionths of a bitcoin, so 150000000 is
// shown as 1.5 BTC. Hash and date are pasted in unescaped and must not contain quotes or
// backslashes.
QByteArray task(qint64 amount, const QByteArray& hash, const QString& updatedAt) {
    return R"({"amount":)" + QByteArray::number(amount) + R"(,"tx_hash":")" + hash +
           R"(","updated_at":")" + updatedAt.toUtf8() + "\"}";
}

// Counts back from the fake clock's start, not from the real time, so an expected age does not
// depend on when the test runs. The UTC spec makes the text end in Z.
QString utcAgo(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(FakeScheduler::start - ms, Qt::UTC).toString(Qt::ISODate);
}

class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    // Returning false passes the event on, so the watched widget still paints; true would swallow
    // the paint.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

} // namespace

class HistoryWidgetTest : public DashboardFixture {
protected:
    HistoryWidgetWidget* open() {
        // The view reports each change of its expanded state here, and expandCalls keeps them in
        // order.
        auto* view = new HistoryWidgetWidget([this](bool e) { expandCalls << e; });
        host(view);
        return view;
    }
    QTableView* table() const { return hosted->findChild<QTableView*>("historyList"); }
    // The texts the cells of a row show: the model's display role.
    QStringList row(int i) const {
        const QAbstractItemModel* model = table()->model();
        QStringList cells;
        for (int column = 0; column < model->columnCount(); ++column)
            cells << model->index(i, column).data().toString();
        return cells;
    }
    int rows() const { return table()->model()->rowCount(); }
    QString textOf(const char* name) const {
        return hosted->findChild<QLabel*>(QString::fromLatin1(name))->text();
    }
    void click(const char* name) {
        // The click goes straight to the named widget, which must exist: findChild returns null
        // for an unknown name.
        QTest::mouseClick(hosted->findChild<QWidget*>(QString::fromLatin1(name)), Qt::LeftButton);
    }

    QList<bool> expandCalls;
};

TEST_F(HistoryWidgetTest, TheListLoadsAtCreationOnExpandAndOnTabsNeverByTimer) {
    auto* view = open();
    ASSERT_TRUE(waitUntil([&] { return daemonCalls("pending_pegin_tasks") == 1; }));
    ASSERT_TRUE(waitUntil([&] { return textOf("pendingSum") == "4"; }));
    EXPECT_FALSE(view->expanded()) << "loaded while collapsed";

    // Only the counts change, to 5 and 2, so a sum of 7 shows that the timer's refresh has arrived
    // before the list's call count is checked.
    daemonData("processing_stats", R"({"pending":{"pegin_count":5,"pegout_count":2}})");
    scheduler.advance(360 * 1000);
    ASSERT_TRUE(waitUntil([&] { return textOf("pendingSum") == "7"; }));
    drain();
    EXPECT_EQ(daemonCalls("pending_pegin_tasks"), 1) << "the counts refresh, the list does not";
    EXPECT_EQ(textOf("pendingPegins"), "5");
    EXPECT_EQ(textOf("pendingPegouts"), "2");

    // Expand, collapse, expand. Only the two expansions load the list, which with the load at
    // creation makes three calls.
    click("historyArrow");
    click("historyArrow");
    click("historyArrow");
    EXPECT_EQ(expandCalls, (QList<bool>{true, false, true}));
    ASSERT_TRUE(waitUntil([&] { return daemonCalls("pending_pegin_tasks") == 3; }));
    // The second tap hits the tab that is already selected and loads again all the same, hence two
    // calls.
    click("tabWithdraw");
    click("tabWithdraw");
    ASSERT_TRUE(waitUntil([&] { return daemonCalls("pending_pegout_tasks") == 2; }));
    // The fourth deposit load: one at creation, two on expanding and this one.
    click("tabDeposit");
    ASSERT_TRUE(waitUntil([&] { return daemonCalls("pending_pegin_tasks") == 4; }));
    drain();
    EXPECT_EQ(view->tabIndex(), 0);
}

TEST_F(HistoryWidgetTest, RowsOfTheWithdrawTab) {
    constexpr qint64 minute = 60 * 1000;
    const QByteArray hash = "b2c4e6f8a0b2c4e6f8a0b2c4e6f8a0b2c4e6f8a0b2c4e6f8a0b2c4e6f8a0d1e9";
    // The ages cover the steps of the format: 90 seconds is cut to 1 minute, 59 minutes stays in
    // minutes and 25 hours becomes 1 day. The last date lies 450 minutes back; moved 480 minutes
    // ahead it falls 30 minutes after the clock's start, and such a date reads as the least age, 1
    // minute.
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
    // Read before anything waits for the reply, so this sees the list between the tap and the new
    // rows.
    EXPECT_EQ(rows(), 0) << "a tab tap empties the list at once";
    ASSERT_TRUE(waitUntil([&] { return rows() == 4; }));
    EXPECT_EQ(view->tabIndex(), 1);
    // The amount loses its trailing zeros but can have eight decimals, as the third row's single
    // unit shows. The hash keeps its first and last four characters.
    EXPECT_EQ(row(0),
              (QStringList{"Pending", "Withdraw", "1.5 BTC", "b2c4...d1e9", "1 minutes age"}));
    EXPECT_EQ(row(1),
              (QStringList{"Pending", "Withdraw", "1 BTC", "b2c4...d1e9", "59 minutes age"}));
    EXPECT_EQ(row(2),
              (QStringList{"Pending", "Withdraw", "0.00000001 BTC", "b2c4...d1e9", "1 day age"}));
    EXPECT_EQ(row(3), (QStringList{"Pending", "Withdraw", "0.00012345 BTC", "b2c4...d1e9",
                                   "1 minutes age"}));
    QStringList heads;
    for (int column = 0; column < 5; ++column)
        heads << table()->model()->headerData(column, Qt::Horizontal).toString();
    EXPECT_EQ(heads, (QStringList{"Status", "Type", "Amount", "Hash", "Time"}));
    EXPECT_TRUE(table()->horizontalHeader()->isVisible()) << "the column heads are the table's";
    // A screen reader reads a named table whose cells carry their column heads.
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(table());
    ASSERT_TRUE(reader && reader->tableInterface());
    EXPECT_EQ(reader->role(), QAccessible::Table);
    EXPECT_EQ(Accessibility::name(table()), "Transaction history");
    EXPECT_EQ(reader->tableInterface()->rowCount(), 4);
    // Row 0, column 2: the amount of the first task.
    QAccessibleInterface* cell = reader->tableInterface()->cellAt(0, 2);
    ASSERT_TRUE(cell && cell->tableCellInterface());
    EXPECT_EQ(cell->text(QAccessible::Name), "1.5 BTC") << "an amount with its unit";
    // Qt makes the head cells anew for each call and keeps none: registered here to be deleted.
    QStringList headNames;
    for (QAccessibleInterface* head : cell->tableCellInterface()->columnHeaderCells()) {
        headNames << head->text(QAccessible::Name);
        // Registering gives the interface an id, and deleting by that id frees it. The name has to
        // be read first, since the pointer is dead afterwards.
        QAccessible::deleteAccessibleInterface(QAccessible::registerAccessibleInterface(head));
    }
    EXPECT_EQ(headNames, QStringList{"Amount"});
    for (const char* tab : {"tabDeposit", "tabWithdraw"})
        EXPECT_EQ(Accessibility::role(hosted->findChild<QWidget*>(QString::fromLatin1(tab))),
                  QAccessible::PageTab)
            << tab;
    ASSERT_TRUE(waitUntil([&] { return textOf("pendingSum") == "4"; }));
    EXPECT_EQ(textOf("pendingSum"), "4") << "the sum of the counts, not the rows";
    settle();
    ::shoot(hosted.get(), QStringLiteral("history_withdraw_tab"));

    // Ages follow the clock: the open list is repainted once a minute, and never reloaded.
    PaintCounter counter;
    // A table view paints its cells on its viewport, so the paint events arrive there and not at
    // the table itself.
    table()->viewport()->installEventFilter(&counter);
    // The first task was 90 seconds old at the start; two minutes later it is 210 seconds old,
    // which is cut to 3 minutes.
    scheduler.advance(2 * minute);
    settle();
    // Qt may merge several update requests into one paint, so two minutes guarantee at least one
    // paint but not two.
    EXPECT_GE(counter.paints, 1);
    EXPECT_EQ(row(0)[4], "3 minutes age");
    EXPECT_EQ(daemonCalls("pending_pegout_tasks"), 1);

    // A failed load leaves the list empty; the daemon client has told the user.
    daemonBody("pending_pegout_tasks", R"({"status":false,"message":"busy","code":9})");
    // The tab is already selected, so this is a plain reload. The tap empties the list, and the
    // failed reply brings nothing to fill it again.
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
    // These three clicks start three loads without waiting in between: deposit on expanding,
    // withdraw, then deposit again. Whatever order the replies come in, the withdraw list must not
    // end up under the deposit tab.
    click("historyArrow");
    click("tabWithdraw");
    click("tabDeposit");
    // Creation, expanding and the last tap make three deposit loads.
    ASSERT_TRUE(waitUntil([&] { return daemonCalls("pending_pegin_tasks") == 3; }));
    drain();
    // An ASSERT, because the lines below read row 0 and task 0 and need them to exist.
    ASSERT_EQ(rows(), 1);
    EXPECT_EQ(row(0)[1], "Deposit");
    EXPECT_EQ(view->tasks().at(0).txHash, "pegin-hash-0001");
}

// Every task that is an object becomes a row, in the reply's order; a member that is missing
// or of another type leaves its cell blank, and an unreadable date reads as now. Only a reply
// without a task list is refused. A reply read straight from its body and one decoded whole
// give the same rows.
TEST_F(HistoryWidgetTest, TheModelReadsEveryTaskItCan) {
    // The clock is not advanced in this test, so this date reads as 3 hours throughout.
    const QString ago = utcAgo(3 * 60 * 60 * 1000);
    const QString hash = QStringLiteral("00112233445566778899");
    struct Case {
        const char* name;
        QString tasks; // the "tasks" member, JSON
        QList<QStringList> rows;
    };
    // Some results worth knowing: 1e2 is a whole number and gives 0.000001 BTC, while -0.5 and the
    // text "5" give a blank cell. The amount and hash nested inside "more" must not be taken for
    // the task's own. A short hash is shown whole, and markup in it stays plain text. Of the five
    // entries that are mostly no objects, only {} makes a row, with blank amount and hash.
    const Case cases[] = {
        {"whole, with the reference daemon's other members",
         "[{\"task_id\":\"7\",\"kind\":\"pegin\",\"amount\":150000000,\"tx_hash\":\"" + hash +
             "\",\"created_at\":\"x\",\"updated_at\":\"" + ago + "\",\"step\":1,\"steps\":3}]",
         {{"Pending", "Deposit", "1.5 BTC", "0011...8899", "3 hours age"}}},
        {"no amount",
         "[{\"tx_hash\":\"abc\",\"updated_at\":\"" + ago + "\"}]",
         {{"Pending", "Deposit", "", "abc", "3 hours age"}}},
        {"amount as text, nested members",
         "[{\"amount\":\"5\",\"tx_hash\":\"abc\",\"more\":{\"amount\":9,\"tx_hash\":\"zz\"},"
         "\"updated_at\":\"" +
             ago + "\"}]",
         {{"Pending", "Deposit", "", "abc", "3 hours age"}}},
        {"amount outside its domain",
         "[{\"amount\":-0.5,\"tx_hash\":\"abc\",\"updated_at\":\"" + ago + "\"}]",
         {{"Pending", "Deposit", "", "abc", "3 hours age"}}},
        {"no hash, null date, escapes",
         "[{\"amount\":1,\"updated_at\":null},{\"amount\":1e2,\"tx_hash\":\"\\u00e9<b>\\\"\"}]",
         {{"Pending", "Deposit", "0.00000001 BTC", "", "1 minutes age"},
          {"Pending", "Deposit", "0.000001 BTC", "\u00e9<b>\"", "1 minutes age"}}},
        {"dates that do not parse",
         "[{\"amount\":1,\"tx_hash\":\"a\",\"updated_at\":\"yesterday\"},"
         "{\"amount\":2,\"tx_hash\":\"b\",\"updated_at\":5},"
         "{\"amount\":3,\"tx_hash\":\"c\"}]",
         {{"Pending", "Deposit", "0.00000001 BTC", "a", "1 minutes age"},
          {"Pending", "Deposit", "0.00000002 BTC", "b", "1 minutes age"},
          {"Pending", "Deposit", "0.00000003 BTC", "c", "1 minutes age"}}},
        {"entries that are no objects",
         "[7,null,\"x\",[],{}]",
         {{"Pending", "Deposit", "", "", "1 minutes age"}}},
        {"empty", "[]", {}},
    };
    HistoryTaskModel model;
    // Holds the model by reference, so each call shows the rows of the latest load.
    const auto rows = [&] {
        QList<QStringList> shown;
        for (int r = 0; r < model.rowCount(); ++r) {
            QStringList cells;
            for (int column = 0; column < model.columnCount(); ++column)
                cells << model.index(r, column).data().toString();
            shown << cells;
        }
        return shown;
    };
    for (const Case& c : cases) {
        // The extra member after the list makes sure that reading carries on correctly past the
        // end of the tasks.
        const QByteArray data = "{\"tasks\":" + c.tasks.toUtf8() + ",\"other\":[1]}";
        // The flag chooses the type column: false gives Deposit, true gives Withdraw. A load
        // replaces the rows of the one before.
        model.load(JsonText::decode(data).toMap(), false);
        EXPECT_EQ(rows(), c.rows) << c.name;

        // Takes the whole reply with its envelope. The status comes after the data here, so the
        // list cannot be accepted until the rest of the body has been read.
        const auto straight = PendingTaskList::readReply(R"({"code":0,"data":)" + data +
                                                         R"(,"message":"ok","status":true})");
        ASSERT_TRUE(straight) << c.name;
        model.load({{QStringLiteral("tasks"), straight->toVariant()}}, false);
        EXPECT_EQ(rows(), c.rows) << c.name << " (read straight)";
        // The straight reading has already dropped entries that are no objects: [7,null,"x",[],{}]
        // leaves one.
        EXPECT_EQ(QVariant(straight->toVariant()).toList().size(), c.rows.size()) << c.name;
    }

    // Without a list there is nothing to show: the rows of an earlier load go too.
    for (const char* body : {R"({"tasks":"none"})", R"({"task":[]})", "{}"}) {
        // One row is loaded first; otherwise an empty model after the refusal would prove nothing.
        model.load(JsonText::decode(R"({"tasks":[{"amount":1}]})").toMap(), true);
        ASSERT_EQ(model.rowCount(), 1);
        EXPECT_EQ(model.index(0, HistoryTaskModel::Type).data().toString(), "Withdraw");
        // The exception must leave the model empty and not holding the old Withdraw row, so the
        // rows go even though the load fails.
        EXPECT_THROW(model.load(JsonText::decode(body).toMap(), false), PayloadError) << body;
        EXPECT_EQ(model.rowCount(), 0) << body;
    }
    // Replies the straight reading leaves to the general path, which refuses or reports them.
    for (const char* body :
         {R"({"status":false,"message":"busy","data":{"tasks":[]}})", R"({"data":{"tasks":[]}})",
          R"({"status":true,"data":{"tasks":{}}})", R"({"status":true,"data":[]})",
          R"({"status":true,"status":true,"data":{"tasks":[]}})", R"({"status":true,"data":{}})",
          R"({"status":true,"data":{"tasks":[]}} x)", R"([{"status":true}])", "not json"})
        EXPECT_FALSE(PendingTaskList::readReply(body)) << body;
    // A NUL byte after the reply counts as trailing text. It is added to a QByteArray because a
    // plain C string would end at the NUL and lose it.
    EXPECT_FALSE(
        PendingTaskList::readReply(QByteArray(R"({"status":true,"data":{"tasks":[]}})") + '\0'));
}

TEST_F(HistoryWidgetTest, TheArrowSaysWhatItDoesAndTheArrowKeysSwitchTheSelectedTab) {
    open();
    drain();
    // hasFocus() is true only inside the active window, so without this the focus checks below
    // would fail.
    QApplication::setActiveWindow(hosted.get());
    auto* arrow = hosted->findChild<QWidget*>("historyArrow");
    EXPECT_EQ(Accessibility::name(arrow), "Show transaction history");
    EXPECT_FALSE(Accessibility::state(arrow).expanded);
    click("historyArrow");
    EXPECT_EQ(Accessibility::name(arrow), "Hide transaction history");
    EXPECT_TRUE(Accessibility::state(arrow).expanded);

    auto* deposit = hosted->findChild<QWidget*>("tabDeposit");
    auto* withdraw = hosted->findChild<QWidget*>("tabWithdraw");
    // Asks for the state anew on each call, since the selection moves during the test.
    const auto selected = [](QWidget* tab) { return Accessibility::state(tab).selected; };
    EXPECT_EQ(Accessibility::role(deposit), QAccessible::PageTab);
    EXPECT_TRUE(selected(deposit));
    EXPECT_FALSE(selected(withdraw));
    EXPECT_EQ(withdraw->focusPolicy(), Qt::NoFocus) << "Tab reaches the selected tab only";

    deposit->setFocus(Qt::TabFocusReason);
    // Focus and selection move together: Right selects the withdraw tab and Left goes back.
    QTest::keyClick(deposit, Qt::Key_Right);
    EXPECT_TRUE(withdraw->hasFocus());
    EXPECT_TRUE(selected(withdraw));
    EXPECT_FALSE(selected(deposit));
    QTest::keyClick(withdraw, Qt::Key_Left);
    EXPECT_TRUE(deposit->hasFocus());
    EXPECT_TRUE(selected(deposit));
    // Each switch loads its tab, as a click does: at creation, on expanding, and now.
    EXPECT_TRUE(waitUntil([&] { return daemonCalls("pending_pegin_tasks") == 3; }));
    EXPECT_EQ(daemonCalls("pending_pegout_tasks"), 1);
}
