#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

// Typed members of decoded replies; each throws PayloadError when the member is missing or
// of another type, so a half-read reply never reaches a screen.
class PayloadReader {
public:
    static bool isWholeNumber(const QVariant& value);
    static bool isNumber(const QVariant& value);
    // An amount's domain, in satoshis: finite, from 0 to maxSatoshis.
    static bool isAmount(double value);

    static QVariantMap object(const QVariantMap& map, const QString& key);
    static QVariantList list(const QVariantMap& map, const QString& key);
    static QString text(const QVariantMap& map, const QString& key);
    static qint64 wholeNumber(const QVariantMap& map, const QString& key);
    // A whole number or a real.
    static double number(const QVariantMap& map, const QString& key);
    // Like wholeNumber, but an absent (or null) member gives fallback.
    static qint64 wholeNumberOr(const QVariantMap& map, const QString& key, qint64 fallback);

    // Every satoshi there will ever be: 21 million coins.
    static constexpr qint64 maxSatoshis = 2'100'000'000'000'000;
    // More of anything the daemon counts (tasks, outputs) than an operator will ever see.
    static constexpr qint64 maxCount = 1'000'000'000;
    // The most one coin may cost in US dollars: far above any price so far, far below a figure
    // that runs off the card.
    static constexpr double maxUsdPerCoin = 10'000'000;

    // A number of satoshis, whole or real, that can be one: finite, from 0 to maxSatoshis.
    static double amount(const QVariantMap& map, const QString& key);
    // A number of coins, whole or real, from 0 to 21 million.
    static double coins(const QVariantMap& map, const QString& key);
    // A whole number from 0 to maxCount.
    static qint64 count(const QVariantMap& map, const QString& key);
    // The price of one coin in US dollars: above 0, at most maxUsdPerCoin.
    static double usdPerCoin(const QVariantMap& map, const QString& key);
    // Like wholeNumberOr, for a whole number of satoshis from 0 to maxSatoshis.
    static qint64 satoshisOr(const QVariantMap& map, const QString& key, qint64 fallback);
};
