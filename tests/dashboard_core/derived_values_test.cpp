/*
 * Checks the figures the dashboard derives from JSON replies: amounts and shares, bar heights,
 * weekday names, earnings and limits. Payload texts pass through json() into a QVariantMap, the
 * form the readers take, so no server is involved. Well-formed input is compared with exact
 * figures, while a wrong type, a missing required field or a value out of range must end in
 * PayloadError. The bridge and operator readers differ in one point: an absent field takes a
 * default there, though a bad one still throws.
 */
#include "common/payload_error.h"
#include "network/apis/bridge_limits.h"
#include "network/apis/pending_task.h"
#include "network/http/json_text.h"
#include "server/timers/balance_detail_server.h"
#include "server/timers/balance_server.h"
#include "server/timers/operator_info_server.h"
#include "server/timers/processing_stats_server.h"
#include "server/timers/revenue_server.h"
#include "server/timers/utxo_stats_server.h"

#include <gtest/gtest.h>

namespace {

QVariantMap json(const char* text) {
    return JsonText::decode(QByteArray(text)).toMap();
}

// The first three arguments are the operating amounts and the last three the available ones, both
// in the order pegin, pegout, splitt. Each arg() call fills the lowest marker left, so the chain
// must follow the numbers %1 to %6 and not the order in which the markers stand in the text. The
// temporary from toUtf8() lives until the whole expression ends, long enough for json() to copy
// its bytes.
QVariantMap details(int pegin, int pegout, int splitt, int pa, int pb, int pc) {
    return json(QStringLiteral(R"({"pegin":{"operating_amount":%1,"available_amount":%4},)"
                               R"("pegout":{"operating_amount":%2,"available_amount":%5},)"
                               R"("splitt":{"operating_amount":%3,"available_amount":%6}})")
                    .arg(pegin)
                    .arg(pegout)
                    .arg(splitt)
                    .arg(pa)
                    .arg(pb)
                    .arg(pc)
                    .toUtf8()
                    .constData());
}

using Day = ProcessingStatsServer::DailyCount;

} // namespace

// Amounts go in as satoshis, are summed over the three kinds and come out as coins: 30000 + 0 +
// 10000 is 40000, or 0.0004, and the available 60000 is 0.0006. The proportion is operating over
// the sum of both, 40000 / 100000 = 0.4. With every amount at 0 there is nothing to divide by, and
// the result is 0.
TEST(DerivedValuesTest, OperatingAndAvailable) {
    const QVariantMap d = details(30000, 0, 10000, 60000, 0, 0);
    EXPECT_DOUBLE_EQ(BalanceDetailServer::getOperatingNum(d), 0.0004);
    EXPECT_DOUBLE_EQ(BalanceDetailServer::getAvailableNum(d), 0.0006);
    EXPECT_DOUBLE_EQ(BalanceDetailServer::getOperatingProportion(d), 0.4);
    EXPECT_EQ(BalanceDetailServer::getOperatingProportion(details(0, 0, 0, 0, 0, 0)), 0.0);
    EXPECT_EQ(BalanceDetailServer::getOperatingProportion(details(0, 0, 0, 5, 0, 0)), 0.0);
    EXPECT_EQ(BalanceDetailServer::getOperatingProportion(details(5, 0, 0, 0, 0, 0)), 1.0);
}

// The two numbers are the operating share and the rest, in percent, and add up to 100. An
// operating share above zero but under one percent is lifted to 1, so it stays visible: 1 of 1000
// is 0.1 percent and 4 of 1000 is 0.4, and both give 1 and 99. A true zero stays 0, also when the
// total itself is 0.
TEST(DerivedValuesTest, UtxoShares) {
    struct Case {
        const char* stats;
        qint64 count;
        QList<double> nums;
    };
    const Case cases[] = {
        {R"({"total_utxo_count":0,"operating_utxos":0})", 0, {0.0, 100.0}},
        {R"({"total_utxo_count":1000,"operating_utxos":1})", 1000, {1.0, 99.0}},
        {R"({"total_utxo_count":1000,"operating_utxos":0})", 1000, {0.0, 100.0}},
        {R"({"total_utxo_count":100,"operating_utxos":25})", 100, {25.0, 75.0}},
        {R"({"total_utxo_count":1000,"operating_utxos":4})", 1000, {1.0, 99.0}},
        {R"({"total_utxo_count":4,"operating_utxos":4})", 4, {100.0, 0.0}},
    };
    for (const Case& c : cases) {
        const auto shares = UtxoStatsServer::getUtxoAndP(json(c.stats));
        EXPECT_EQ(shares.count, c.count) << c.stats;
        EXPECT_EQ(shares.nums, c.nums) << c.stats;
    }
}

TEST(DerivedValuesTest, DailyBars) {
    const QList<Day> days{{"2024-01-01", 3}, {"2024-01-02", 9}, {"2024-01-03", 0}};
    const QList<Day> before = days;
    const qint64 largest = ProcessingStatsServer::getLargestUtxo(days);
    EXPECT_EQ(largest, 9);
    // A list sorted in place to find its maximum would put another day first, and the bars would
    // no longer match their dates.
    EXPECT_EQ(days[0].totalCount, before[0].totalCount) << "the caller's list keeps its order";
    // Heights scale with the largest count, which gets the full 127.89: a count of 3 out of 9 gets
    // a third of that, 42.63. The tolerance is there because the expected value is written with
    // ten decimals only.
    EXPECT_NEAR(ProcessingStatsServer::getHight(3, largest), 42.6311728395, 1e-9);
    EXPECT_DOUBLE_EQ(ProcessingStatsServer::getHight(9, largest), 127.8935185185185);
    EXPECT_EQ(ProcessingStatsServer::getHight(0, largest), 0.0);
    // No days and a largest count of 0 draw nothing rather than dividing by zero.
    EXPECT_EQ(ProcessingStatsServer::getLargestUtxo({}), 0);
    EXPECT_EQ(ProcessingStatsServer::getHight(4, 0), 0.0);
}

// The names are not uniformly three letters long: Tuesday and Thursday have four. A time with an
// offset is moved to UTC before the day is taken, so 01:00 on January 3 at +08:00 is 17:00 on
// January 2 and reads "Tues". Text that is no date throws instead of giving an empty label.
TEST(DerivedValuesTest, ShortWeekdays) {
    const std::pair<const char*, const char*> cases[] = {
        {"2024-01-01", "Mon"},
        {"2024-01-02", "Tues"},
        {"2024-01-03", "Wed"},
        {"2024-01-04", "Thur"},
        {"2024-01-05", "Fri"},
        {"2024-01-06", "Sat"},
        {"2024-01-07", "Sun"},
        {"2024-01-02T23:30:00", "Tues"},
        {"2024-01-02T23:30:00Z", "Tues"},
        {"2024-01-03T01:00:00+08:00", "Tues"},
    };
    for (const auto& [date, name] : cases)
        EXPECT_EQ(ProcessingStatsServer::getEEEE(date), QString::fromLatin1(name)) << date;
    EXPECT_THROW(ProcessingStatsServer::getEEEE("yesterday"), PayloadError);
    EXPECT_THROW(ProcessingStatsServer::getEEEE(""), PayloadError);
}

// Satoshis are divided by 100000000: 12345 becomes 0.00012345, and a single satoshi 1e-8.
TEST(DerivedValuesTest, Earnings) {
    const auto revenue = RevenueServer::read(
        json(R"({"today_earnings":12345,"monthly_earnings":50,"total_earnings":1})"));
    EXPECT_DOUBLE_EQ(revenue.today, 0.00012345);
    EXPECT_DOUBLE_EQ(revenue.month, 50 / 100000000.0);
    EXPECT_DOUBLE_EQ(revenue.total, 1e-8);
}

// Every reader refuses a payload of another shape as a whole, so nothing half-read is shown.
TEST(DerivedValuesTest, PayloadsOfAnotherShapeAreRefused) {
    // The readers return different types, so each is wrapped in a lambda that drops the result;
    // that gives them one signature and lets them share a table. The name is the key by which the
    // payloads below find their reader.
    const std::pair<const char*, std::function<void(const QVariantMap&)>> readers[] = {
        {"balances", [](const QVariantMap& m) { BalanceServer::read(m); }},
        {"details", [](const QVariantMap& m) { BalanceDetailServer::read(m); }},
        {"revenue", [](const QVariantMap& m) { RevenueServer::read(m); }},
        {"utxo", [](const QVariantMap& m) { UtxoStatsServer::read(m); }},
        {"pending", [](const QVariantMap& m) { ProcessingStatsServer::readPending(m); }},
        {"week", [](const QVariantMap& m) { ProcessingStatsServer::readWeek(m); }},
        {"tasks", [](const QVariantMap& m) { PendingTask::readTasks(m); }},
    };
    // The first group breaks the shape: text or null where a number belongs, a missing field such
    // as large_utxo, a fraction in a count, or an object where a list is due. The second group has
    // the right shape but impossible values. Balances come in coins, so 21000000.5 is too much,
    // while details come in satoshis, where 2100000000000001 is one above the limit. An operating
    // count of 2 out of a total of 1 is refused too, though each number alone would pass.
    const std::pair<const char*, const char*> bad[] = {
        {"balances", R"({"balance":"1.5","main":1})"},
        {"balances", R"({"balance":1.5})"},
        {"details", R"({"pegin":{"operating_amount":1,"available_amount":1},"pegout":{}})"},
        {"details", R"({"pegin":{"operating_amount":"1","available_amount":1},)"
                    R"("pegout":{"operating_amount":1,"available_amount":1},)"
                    R"("splitt":{"operating_amount":1,"available_amount":1}})"},
        {"revenue", R"({"today_earnings":1,"monthly_earnings":null,"total_earnings":1})"},
        {"utxo", R"({"deposit":{"total_utxo_count":1,"operating_utxos":0},"withdraw":{)"
                 R"("small_utxo":{"total_utxo_count":1,"operating_utxos":0},)"
                 R"("medium_utxo":{"total_utxo_count":1,"operating_utxos":0}}})"},
        {"utxo", R"({"deposit":{"total_utxo_count":1.5,"operating_utxos":0},"withdraw":{}})"},
        {"pending", R"({"pending":{"pegin_count":1,"pegout_count":"2"}})"},
        {"week", R"({"total_processed":{"total_count":1},"weekly_new":{"total_count":1},)"
                 R"("daily_stats":{}})"},
        {"week", R"({"total_processed":{"total_count":1},"weekly_new":{"total_count":1.5},)"
                 R"("daily_stats":[]})"},
        {"week", R"({"total_processed":{"total_count":1},"weekly_new":{"total_count":1},)"
                 R"("daily_stats":[{"date":"2024-01-01","total_count":"3"}]})"},
        {"tasks", R"({"task":[]})"},
        {"tasks", R"({"tasks":"none"})"},
        // Values outside their domain are refused like a wrong shape: an amount from 0 to 21
        // million coins, a count from 0 to a billion.
        {"details", R"({"pegin":{"operating_amount":1,"available_amount":-1},)"
                    R"("pegout":{"operating_amount":1,"available_amount":1},)"
                    R"("splitt":{"operating_amount":1,"available_amount":1}})"},
        {"details", R"({"pegin":{"operating_amount":1,"available_amount":1},)"
                    R"("pegout":{"operating_amount":1,"available_amount":1},)"
                    R"("splitt":{"operating_amount":2100000000000001,"available_amount":1}})"},
        {"balances", R"({"balance":21000000.5,"main":1})"},
        {"balances", R"({"balance":1,"main":-0.5})"},
        {"revenue", R"({"today_earnings":1,"monthly_earnings":1,"total_earnings":9e18})"},
        {"revenue", R"({"today_earnings":-1,"monthly_earnings":1,"total_earnings":1})"},
        {"utxo", R"({"deposit":{"total_utxo_count":1000000001,"operating_utxos":0},"withdraw":{)"
                 R"("small_utxo":{"total_utxo_count":1,"operating_utxos":0},)"
                 R"("medium_utxo":{"total_utxo_count":1,"operating_utxos":0},)"
                 R"("large_utxo":{"total_utxo_count":1,"operating_utxos":0}}})"},
        {"utxo", R"({"deposit":{"total_utxo_count":1,"operating_utxos":2},"withdraw":{)"
                 R"("small_utxo":{"total_utxo_count":1,"operating_utxos":0},)"
                 R"("medium_utxo":{"total_utxo_count":1,"operating_utxos":0},)"
                 R"("large_utxo":{"total_utxo_count":1,"operating_utxos":0}}})"},
        {"pending", R"({"pending":{"pegin_count":-1,"pegout_count":2}})"},
        {"week", R"({"total_processed":{"total_count":1000000001},"weekly_new":{"total_count":1},)"
                 R"("daily_stats":[]})"},
        {"week", R"({"total_processed":{"total_count":1},"weekly_new":{"total_count":1},)"
                 R"("daily_stats":[{"date":"2024-01-01","total_count":-3}]})"},
    };
    for (const auto& [which, payload] : bad) {
        for (const auto& [name, read] : readers) {
            // Wrapping one side in QByteArray compares the characters; two plain char pointers
            // would compare addresses. A new payload needs a key that is in the readers table,
            // because a key without a match runs no check.
            if (QByteArray(name) != which) continue;
            EXPECT_THROW(read(json(payload)), PayloadError) << payload;
        }
    }

    // The counterpart to the refusals: a complete week is accepted, and its days keep the order of
    // the payload.
    const auto week = ProcessingStatsServer::readWeek(
        json(R"({"total_processed":{"total_count":40},"weekly_new":{"total_count":3},)"
             R"("daily_stats":[{"date":"2024-01-01","total_count":3},)"
             R"({"date":"2024-01-02","total_count":9}]})"));
    EXPECT_EQ(week.totalProcessed, 40);
    EXPECT_EQ(week.weeklyNew, 3);
    ASSERT_EQ(week.dailyStats.size(), 2);
    EXPECT_EQ(week.dailyStats[1].date, "2024-01-02");
}

// A field the reader does not know is ignored and leaves both limits at their defaults, 100000 and
// 100000000 satoshis, which is 0.001 and 1 coin. A field that is present but fractional or above
// the coin supply throws; falling back to the default would hide the bad value.
TEST(DerivedValuesTest, BridgeAndOperatorRecordsFallBackToDefaultsOnlyWhenAbsent) {
    const auto defaults = BridgeLimits::read(json(R"({"min_pegout_amount":"ignored"})"));
    EXPECT_EQ(defaults.minPegin, 100000);
    EXPECT_EQ(defaults.maxPegin, 100000000);
    const auto limits = BridgeLimits::read(json(R"({"min_pegin_amount":5,"max_pegin_amount":9})"));
    EXPECT_EQ(limits.minPegin, 5);
    EXPECT_EQ(limits.maxPegin, 9);
    EXPECT_THROW(BridgeLimits::read(json(R"({"min_pegin_amount":5.5})")), PayloadError);
    EXPECT_THROW(BridgeLimits::read(json(R"({"max_pegin_amount":2100000000000001})")),
                 PayloadError);

    // An empty map is valid here and gives the defaults, with the operator not slashed.
    const auto plain = OperatorInfoServer::read({});
    EXPECT_EQ(plain.minSupportAmount, 100000);
    EXPECT_EQ(plain.maxSupportAmount, 100000000);
    EXPECT_FALSE(plain.slashed);
    const auto slashed = OperatorInfoServer::read(
        json(R"({"minSupportAmount":250000,"maxSupportAmount":5000000,"status":"Slashed"})"));
    EXPECT_EQ(slashed.minSupportAmount, 250000);
    EXPECT_EQ(slashed.maxSupportAmount, 5000000);
    EXPECT_TRUE(slashed.slashed);
    // The status is compared with its exact spelling, so only the capitalised "Slashed" counts.
    EXPECT_FALSE(OperatorInfoServer::read(json(R"({"status":"slashed"})")).slashed);
    EXPECT_THROW(OperatorInfoServer::read(json(R"({"maxSupportAmount":"5"})")), PayloadError);
    // Support amounts run from nothing to every coin there will ever be, 21 million.
    EXPECT_EQ(
        OperatorInfoServer::read(json(R"({"maxSupportAmount":2100000000000000})")).maxSupportAmount,
        2100000000000000);
    // One value below zero and one a single satoshi above the limit accepted just before, so both
    // ends of the range are held.
    for (const char* outside :
         {R"({"minSupportAmount":-5000000})", R"({"maxSupportAmount":2100000000000001})"})
        EXPECT_THROW(OperatorInfoServer::read(json(outside)), PayloadError) << outside;
}
