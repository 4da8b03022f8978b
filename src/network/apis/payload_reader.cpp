/*
 * Gives typed access to the members of a decoded JSON object and throws a PayloadError naming the
 * key when one does not fit. The basic readers fetch a value through member() and compare its
 * exact type, because QVariant would convert a text "12" to a number without complaint. The ranged
 * readers, such as amount and count, build on those and add their limits.
 */
#include "network/apis/payload_reader.h"

#include "common/payload_error.h"
#include "network/http/json_text.h"

#include <cmath>

namespace {

// An invalid variant means an absent member, so callers pass on what member() gave. The
// three-argument arg() fills all places in one pass, which leaves a "%1" inside the value
// untouched.
[[noreturn]] void fail(const QString& key, const QVariant& value, const char* expected) {
    const QString text = value.isValid()
                             ? QStringLiteral("\"%1\" is not %2: %3")
                                   .arg(key, QLatin1String(expected), JsonText::toText(value))
                             : QStringLiteral("\"%1\" is missing").arg(key);
    throw PayloadError(text.toStdString());
}

QVariant member(const QVariantMap& map, const QString& key) {
    const auto it = map.constFind(key);
    return it == map.cend() ? QVariant() : *it;
}

} // namespace

// Bool and Double are left out: true and a double 5.0 are refused, although both would convert.
bool PayloadReader::isWholeNumber(const QVariant& value) {
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: return true;
    default: return false;
    }
}

// Measured in satoshis, whereas coins() below divides the same limit by 100000000.
bool PayloadReader::isAmount(double value) {
    return std::isfinite(value) && value >= 0 && value <= double(maxSatoshis);
}

bool PayloadReader::isNumber(const QVariant& value) {
    return isWholeNumber(value) || value.metaType().id() == QMetaType::Double;
}

QVariantMap PayloadReader::object(const QVariantMap& map, const QString& key) {
    const QVariant value = member(map, key);
    if (value.metaType().id() != QMetaType::QVariantMap) fail(key, value, "an object");
    return value.toMap();
}

QVariantList PayloadReader::list(const QVariantMap& map, const QString& key) {
    const QVariant value = member(map, key);
    if (value.metaType().id() != QMetaType::QVariantList) fail(key, value, "a list");
    return value.toList();
}

QString PayloadReader::text(const QVariantMap& map, const QString& key) {
    const QVariant value = member(map, key);
    if (value.metaType().id() != QMetaType::QString) fail(key, value, "a text");
    return value.toString();
}

qint64 PayloadReader::wholeNumber(const QVariantMap& map, const QString& key) {
    const QVariant value = member(map, key);
    if (!isWholeNumber(value)) fail(key, value, "a whole number");
    // A ULongLong beyond the qint64 range turns negative here, and the lower bound in count and
    // satoshisOr then refuses it.
    return value.toLongLong();
}

double PayloadReader::number(const QVariantMap& map, const QString& key) {
    const QVariant value = member(map, key);
    if (!isNumber(value)) fail(key, value, "a number");
    return value.toDouble();
}

qint64 PayloadReader::wholeNumberOr(const QVariantMap& map, const QString& key, qint64 fallback) {
    const QVariant value = member(map, key);
    // A null counts as absent. A member of the wrong type does not get the fallback but throws.
    if (!value.isValid() || value.isNull()) return fallback;
    return wholeNumber(map, key);
}

double PayloadReader::amount(const QVariantMap& map, const QString& key) {
    const double value = number(map, key);
    if (!isAmount(value)) fail(key, member(map, key), "an amount from 0 to 21 million coins");
    return value;
}

double PayloadReader::coins(const QVariantMap& map, const QString& key) {
    const double value = number(map, key);
    if (!std::isfinite(value) || value < 0 || value > double(maxSatoshis) / 100000000.0)
        fail(key, member(map, key), "from 0 to 21 million coins");
    return value;
}

qint64 PayloadReader::count(const QVariantMap& map, const QString& key) {
    const qint64 value = wholeNumber(map, key);
    if (value < 0 || value > maxCount) fail(key, member(map, key), "a count from 0 to a billion");
    return value;
}

double PayloadReader::usdPerCoin(const QVariantMap& map, const QString& key) {
    const double value = number(map, key);
    // Zero is refused here, unlike in the amount readers.
    if (!std::isfinite(value) || value <= 0 || value > maxUsdPerCoin)
        fail(key, member(map, key), "a price above 0 and at most 10 million dollars");
    return value;
}

qint64 PayloadReader::satoshisOr(const QVariantMap& map, const QString& key, qint64 fallback) {
    const qint64 value = wholeNumberOr(map, key, fallback);
    // The range applies to the fallback too: with the member absent, a fallback of -1 would throw,
    // and the text would say that the key is missing.
    if (value < 0 || value > maxSatoshis)
        fail(key, member(map, key), "an amount from 0 to 21 million coins");
    return value;
}
