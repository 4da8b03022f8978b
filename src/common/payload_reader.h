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

    static QVariantMap object(const QVariantMap& map, const QString& key);
    static QVariantList list(const QVariantMap& map, const QString& key);
    static QString text(const QVariantMap& map, const QString& key);
    static qint64 wholeNumber(const QVariantMap& map, const QString& key);
    // A whole number or a real.
    static double number(const QVariantMap& map, const QString& key);
    // Like wholeNumber, but an absent (or null) member gives fallback.
    static qint64 wholeNumberOr(const QVariantMap& map, const QString& key, qint64 fallback);
};
