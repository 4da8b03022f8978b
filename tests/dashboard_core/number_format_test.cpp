/*
 * Pins the exact text of amounts in each number style, then the way back from a typed amount to
 * satoshis. The first test is a table whose texts are formatted while it is built and compared in
 * one loop. The second sweeps a range of typed values, because a rounding slip in floating point
 * shows up only at some of them.
 */
#include "common/number_format.h"
#include "common/satoshis.h"

#include <gtest/gtest.h>

// Every amount text the dashboard and its dialogs quote.
TEST(NumberFormatTest, AmountTexts) {
    struct Case {
        const char* rule;
        QString text;
        const char* expected;
    };
    // The styles differ mainly at the edges. shortest() writes the fewest digits that read back as
    // the same double, keeps ".0" on whole numbers and turns to an exponent below 1e-6 and at
    // 1e21. formatSmallNumber() rounds to ten places, drops trailing zeros and uses no exponent,
    // so one satoshi is "0.00000001" there and "1e-8" in shortest(). For plain() the argument's
    // type decides: an integer 0 gives "0", a real one "0.0".
    const Case cases[] = {
        {"fixed6 zero", NumberFormat::fixed6(0), "0.000000"},
        {"fixed6 balance", NumberFormat::fixed6(1.5005), "1.500500"},
        {"fixed6 rounds", NumberFormat::fixed6(0.00000049), "0.000000"},
        {"usd zero", NumberFormat::usd(0), "$ 0.00"},
        {"usd", NumberFormat::usd(96032.186), "$ 96032.19"},
        {"plain whole-number type", NumberFormat::plain(qlonglong(0)), "0"},
        {"plain count", NumberFormat::plain(12), "12"},
        {"plain real zero", NumberFormat::plain(0.0), "0.0"},
        {"50 sat", NumberFormat::shortest(50 / 100000000.0), "5e-7"},
        {"1 sat", NumberFormat::shortest(1 / 100000000.0), "1e-8"},
        {"just below 1e-6", NumberFormat::shortest(1e-7), "1e-7"},
        {"1e-6 stays plain", NumberFormat::shortest(1e-6), "0.000001"},
        {"exponent with digits", NumberFormat::shortest(1.5e-7), "1.5e-7"},
        {"bridge min", NumberFormat::shortest(100000 / 100000000.0), "0.001"},
        {"bridge max", NumberFormat::shortest(100000000 / 100000000.0), "1.0"},
        {"zero", NumberFormat::shortest(0), "0.0"},
        {"one and a half", NumberFormat::shortest(1.5), "1.5"},
        {"earned", NumberFormat::shortest((400000 - 150000) / 100000000.0), "0.0025"},
        {"small real", NumberFormat::shortest(0.000123), "0.000123"},
        {"withdraw balance", NumberFormat::shortest(0.00012), "0.00012"},
        {"sum of satoshis", NumberFormat::shortest(150050000 / 100000000.0), "1.5005"},
        {"round trip, not 17 digits", NumberFormat::shortest(0.1 + 0.2), "0.30000000000000004"},
        {"negative", NumberFormat::shortest(-0.0025), "-0.0025"},
        {"large whole", NumberFormat::shortest(21000000.0), "21000000.0"},
        {"huge", NumberFormat::shortest(1e21), "1e+21"},
        {"small 1.5", NumberFormat::formatSmallNumber(150000000 / 100000000.0), "1.5"},
        {"small 1", NumberFormat::formatSmallNumber(1), "1"},
        {"small 10", NumberFormat::formatSmallNumber(10), "10"},
        {"small 1 sat", NumberFormat::formatSmallNumber(1 / 100000000.0), "0.00000001"},
        {"small 0.001", NumberFormat::formatSmallNumber(0.001), "0.001"},
        {"small 0.00012345", NumberFormat::formatSmallNumber(0.00012345), "0.00012345"},
        {"small range min", NumberFormat::formatSmallNumber(250000 / 100000000.0), "0.0025"},
        {"small range max", NumberFormat::formatSmallNumber(5000000 / 100000000.0), "0.05"},
        {"small rounds at ten places", NumberFormat::formatSmallNumber(0.99999999999), "1"},
        {"small below ten places", NumberFormat::formatSmallNumber(0.00000000004), "0"},
        {"small zero", NumberFormat::formatSmallNumber(0), "0"},
        {"with the unit", NumberFormat::withUnit(NumberFormat::formatSmallNumber(1.5)), "1.5 BTC"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, QString::fromLatin1(c.expected)) << c.rule;
}

// A typed amount becomes the satoshis it names: the double product of 0.009 is 899999.99...
TEST(SatoshisTest, EveryTypedAmountBecomesTheSatoshisItNames) {
    for (int thousandths = 1; thousandths <= 1000; ++thousandths) {
        // The value is parsed from text, as typed input would be. The fraction is padded to three
        // digits: 9 becomes "0.009" and must give 900000, whereas unpadded it would read 0.9.
        // Cutting off the decimals of the product would lose a satoshi at such values.
        const double typed = QStringLiteral("%1.%2")
                                 .arg(thousandths / 1000)
                                 .arg(thousandths % 1000, 3, 10, QLatin1Char('0'))
                                 .toDouble();
        EXPECT_EQ(Satoshis::fromCoins(typed), qint64(thousandths) * 100000) << typed;
    }
    // Eight decimals up to the whole supply; a ninth rounds to the nearest satoshi.
    EXPECT_EQ(Satoshis::fromCoins(20999999.99999999), 2099999999999999);
    EXPECT_EQ(Satoshis::fromCoins(0.00000001), 1);
    // 1.6 satoshis round up to 2, and the 1.4 below round down to 1.
    EXPECT_EQ(Satoshis::fromCoins(0.000000016), 2);
    EXPECT_EQ(Satoshis::fromCoins(0.000000014), 1);
    EXPECT_EQ(Satoshis::fromCoins(-0.29), -29000000);
}
