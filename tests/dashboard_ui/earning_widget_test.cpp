/*
 * Drives the earnings card with a fake daemon and a fake clock and compares what it draws with the
 * expected bars. A test sets a processing_stats reply, moves the scheduler one refresh period on
 * and waits for the daemon's call count to rise before it reads labels and bars back by object
 * name. One card lives through a whole test, so a reply lands on whatever the previous one drew.
 */
#include "dashboard_fixture.h"

#include "screenshot.h"
#include "server/timers/processing_stats_server.h"
#include "ui/screens/home/subs/earning_widget.h"
#include "ui/ui_utils/accessibility.h"

#include <QLabel>

namespace {

// One bar as drawn: its count text, day label and height.
struct DrawnBar {
    QString count;
    QString day;
    int height;
    bool operator==(const DrawnBar&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in DrawnBar's namespace for
// a failed comparison to print readable bars.
void PrintTo(const DrawnBar& b, std::ostream* os) {
    *os << "{" << b.count.toStdString() << "|" << b.day.toStdString() << "|" << b.height << "}";
}

// The totals stay at 128 and 23, so only the days vary between replies. They keep the order given,
// and no days gives an empty daily_stats array.
QByteArray stats(const QList<std::pair<const char*, int>>& days) {
    QByteArray daily;
    for (const auto& [date, count] : days) {
        if (!daily.isEmpty()) daily += ',';
        daily += R"({"date":")" + QByteArray(date) + R"(","total_count":)" +
                 QByteArray::number(count) + "}";
    }
    return R"({"pending":{"pegin_count":0,"pegout_count":0},"total_processed":{"total_count":128},)"
           R"("weekly_new":{"total_count":23},"daily_stats":[)" +
           daily + "]}";
}

// Rounds to the nearest pixel but not below 1: px(2.5) is 3 and px(0.2) is 1.
int px(double height) {
    return std::max(1, int(std::lround(height)));
}

} // namespace

class EarningWidgetTest : public DashboardFixture {
protected:
    // The card, once its first reply (the fixture's week) is drawn.
    void open() {
        host(new EarningWidget);
        // A failed ASSERT leaves only this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE
        // to stop the test as well.
        ASSERT_TRUE(waitUntil([&] { return bars().size() == 7; }));
        drain();
    }
    QString textOf(const char* name) const {
        return hosted->findChild<QLabel*>(QString::fromLatin1(name))->text();
    }
    QList<DrawnBar> bars() const {
        QList<DrawnBar> drawn;
        // Bars are numbered from bar0 without gaps; the first missing number ends the list.
        for (int i = 0;; ++i) {
            auto* bar = hosted->findChild<QWidget*>(QStringLiteral("bar%1").arg(i));
            if (!bar) break;
            drawn.append({bar->findChild<QLabel*>("barCount")->text(),
                          bar->findChild<QLabel*>("barDay")->text(),
                          bar->findChild<QWidget*>("barFill")->height()});
        }
        return drawn;
    }
    // Answers the next period with data (or what is set already) and waits for it.
    void answer(const QByteArray& data) {
        if (!data.isEmpty()) daemonData("processing_stats", data);
        // Read before the clock moves, so a higher count proves that a new request was made.
        const int before = daemonCalls("processing_stats");
        scheduler.advance(360 * 1000);
        ASSERT_TRUE(waitUntil([&] { return daemonCalls("processing_stats") > before; }));
        drain();
    }
};

TEST_F(EarningWidgetTest, BarsOfTheWeekOldestFirst) {
    // Hosted without open(), which would wait past the state checked here: zeros and no bars
    // before the first reply.
    host(new EarningWidget);
    EXPECT_EQ(textOf("totalProcessed"), "0");
    EXPECT_EQ(textOf("weeklyNew"), "+0 This week");
    EXPECT_TRUE(bars().isEmpty());

    ASSERT_TRUE(waitUntil([&] { return bars().size() == 7; }));
    const double full = ProcessingStatsServer::fullBarHeight;
    // The daemon lists the newest day first.
    EXPECT_EQ(bars(), (QList<DrawnBar>{{"", "Mon", px(full / 9)},
                                       {"", "", px(full * 5 / 9)},
                                       {"9", "", px(full)},
                                       {"", "", px(full * 2 / 9)},
                                       {"", "", 1},
                                       {"9", "", px(full)},
                                       {"", "Sun", px(full * 4 / 9)}}));
    EXPECT_EQ(textOf("totalProcessed"), "128");
    EXPECT_EQ(textOf("weeklyNew"), "+23 This week");
    // A screen reader reads the texts the chart shows, not its bars or its empty boxes.
    QStringList read;
    for (QWidget* w : hosted->findChildren<QWidget*>())
        if (w->parentWidget() && w->parentWidget()->objectName().startsWith("bar") &&
            Accessibility::inTree(w))
            read << Accessibility::name(w);
    EXPECT_EQ(read, (QStringList{"Mon", "9", "9", "Sun"}));
    ::shoot(hosted.get(), QStringLiteral("earnings_week"));
}

TEST_F(EarningWidgetTest, LabelsCountsAndHeightsForOtherWeeks) {
    const double full = ProcessingStatsServer::fullBarHeight;
    struct Case {
        const char* what;
        QList<std::pair<const char*, int>> days; // newest first, as sent
        QList<DrawnBar> bars;
    };
    // Bars are drawn oldest first, so the last day sent is bar 0. Day names go to bar 0 and bar 6
    // only: in the eight-day list these are 2024-01-02, a Tuesday, and 2024-01-08, a Monday, while
    // bar 7 has none. With counts 2 and 4, the 4 fills the height and the 2 takes half.
    const Case cases[] = {
        {"a quiet week: every bar a line, no numbers",
         {{"2024-01-04", 0}, {"2024-01-03", 0}, {"2024-01-02", 0}},
         {{"", "Tues", 1}, {"", "", 1}, {"", "", 1}}},
        {"fewer than seven days name the first only",
         {{"2024-01-03", 2}, {"2024-01-02", 4}},
         {{"4", "Tues", px(full)}, {"", "", px(full / 2)}}},
        {"a longer list names the seventh, not the last",
         {{"2024-01-09", 1},
          {"2024-01-08", 1},
          {"2024-01-07", 1},
          {"2024-01-06", 1},
          {"2024-01-05", 1},
          {"2024-01-04", 1},
          {"2024-01-03", 1},
          {"2024-01-02", 1}},
         {{"1", "Tues", px(full)},
          {"1", "", px(full)},
          {"1", "", px(full)},
          {"1", "", px(full)},
          {"1", "", px(full)},
          {"1", "", px(full)},
          {"1", "Mon", px(full)},
          {"1", "", px(full)}}},
        {"no days at all", {}, {}},
    };
    ASSERT_NO_FATAL_FAILURE(open());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(answer(stats(c.days)));
        EXPECT_EQ(bars(), c.bars);
    }
}

TEST_F(EarningWidgetTest, AFailedOrMalformedReplyKeepsTheCard) {
    ASSERT_NO_FATAL_FAILURE(open());
    const QList<DrawnBar> before = bars();
    // The last reply has a valid total of 1 ahead of its bad date. The total must still read 128,
    // so a reply is applied whole or not at all.
    const QByteArray bad[] = {
        R"({"pending":{},"total_processed":{"total_count":"128"},"weekly_new":{"total_count":1},)"
        R"("daily_stats":[]})",
        R"({"total_processed":{"total_count":1},"weekly_new":{"total_count":1},"daily_stats":{}})",
        // A day that is not a date.
        R"({"total_processed":{"total_count":1},"weekly_new":{"total_count":1},)"
        R"("daily_stats":[{"date":"someday","total_count":1}]})",
    };
    for (const QByteArray& reply : bad) {
        SCOPED_TRACE(reply.constData());
        ASSERT_NO_FATAL_FAILURE(answer(reply));
        EXPECT_EQ(bars(), before);
        EXPECT_EQ(textOf("totalProcessed"), "128");
    }
    // daemonBody sets the whole reply, status included, where daemonData sets its data. The empty
    // argument to answer() below keeps this body in place.
    daemonBody("processing_stats", R"({"status":false,"message":"keys not set","code":2001})");
    ASSERT_NO_FATAL_FAILURE(answer({}));
    EXPECT_EQ(bars(), before);
}
