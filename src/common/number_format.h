#pragma once

#include <QString>
#include <QVariant>

// Every amount text of the dashboard and its dialogs.
class NumberFormat {
public:
    // The short name of the coin that follows amounts ("1 BTC").
    static inline const QString coinUnit = QStringLiteral("BTC");

    // An amount text followed by one space and the coin unit ("1.5 BTC").
    static QString withUnit(const QString& amount);

    // 0.000000
    static QString fixed6(double value);
    // $ 0.00
    static QString usd(double value);
    // The shortest text that reads back as the same double: a whole value keeps ".0"
    // (1.0), magnitudes below 1e-6 switch to an exponent (5e-7), as do those from 1e21.
    static QString shortest(double value);
    // Whole-number types print as integers ("0"), reals as shortest().
    static QString plain(const QVariant& value);
    // Ten decimals, then trailing zeros and a trailing point dropped (1.5, 1, 0.00000001).
    static QString formatSmallNumber(double value);
};
