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
    // An amount's domain: finite, 0 or more.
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
    // A number of satoshis, whole or real, that can be one: finite and not below zero.
    static double amount(const QVariantMap& map, const QString& key);
    // Like wholeNumberOr, for a whole number of satoshis from 0 to maxSatoshis.
    static qint64 satoshisOr(const QVariantMap& map, const QString& key, qint64 fallback);
};
