/*
 * Turns amounts into text, either with a fixed number of decimals or with as many digits as the
 * value needs. shortest does the real work: it takes the digits and exponent from std::to_chars
 * and places the decimal point itself. plain passes whole-number types through and sends the rest
 * to shortest.
 */
#include "common/number_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

QString NumberFormat::withUnit(const QString& amount) {
    return amount + QLatin1Char(' ') + coinUnit;
}

QString NumberFormat::fixed6(double value) {
    return QString::number(value, 'f', 6);
}

QString NumberFormat::usd(double value) {
    return QStringLiteral("$ ") + QString::number(value, 'f', 2);
}

QString NumberFormat::shortest(double value) {
    if (std::isnan(value)) return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    // -0.0 == 0 holds, so only the sign bit tells the two zeros apart.
    if (value == 0) return std::signbit(value) ? QStringLiteral("-0.0") : QStringLiteral("0.0");

    // Shortest round-trip digits and exponent, then laid out the way people read amounts.
    char buffer[64];
    // The sign is left out here and put back at the end, so the layout below deals with digits
    // only.
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                            std::chars_format::scientific);
    (void)error;
    const std::string text(buffer, end);
    const std::size_t e = text.find('e');
    std::string digits = text.substr(0, e);
    digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
    const int exponent = std::atoi(text.c_str() + e + 1);
    const int k = int(digits.size());
    // 1234.5 arrives as "1.2345e+03": digits "12345", k = 5, n = 4.
    const int n = exponent + 1; // position of the decimal point after the first digit

    std::string out;
    // Whole values: 100 has digits "1" and n = 3, so two zeros and ".0" are added.
    if (k <= n && n <= 21) {
        out = digits + std::string(std::size_t(n - k), '0') + ".0";
    } else if (0 < n && n <= 21) {
        // The point falls inside the digits: "12345" with n = 4 becomes "1234.5".
        out = digits.substr(0, std::size_t(n)) + "." + digits.substr(std::size_t(n));
    } else if (-6 < n && n <= 0) {
        // 0.00012 has digits "12" and n = -3, so three zeros go between the point and the digits.
        out = "0." + std::string(std::size_t(-n), '0') + digits;
    } else {
        // 5e-7 has n = -6 and ends here as "5e-7"; 1e21 has n = 22 and becomes "1e+21".
        out = digits.substr(0, 1);
        if (k > 1) out += "." + digits.substr(1);
        out += (n - 1 >= 0 ? "e+" : "e-") + std::to_string(std::abs(n - 1));
    }
    if (value < 0) out.insert(out.begin(), '-');
    return QString::fromStdString(out);
}

QString NumberFormat::plain(const QVariant& value) {
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: return value.toString();
    // A value that does not convert to a number counts as 0 and prints "0.0".
    default: return shortest(value.toDouble());
    }
}

QString NumberFormat::formatSmallNumber(double value) {
    QString text = QString::number(value, 'f', 10);
    // Ten decimals guarantee a point, so the loop cannot eat zeros of the whole part: 100 shrinks
    // to "100." and then "100".
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    return text;
}
