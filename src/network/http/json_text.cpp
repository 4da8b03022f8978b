/*
 * Writes JSON by joining already encoded pieces and reads reply bodies into QVariants. value()
 * encodes one item, and object() and array() put such items together without parsing or checking
 * them, so a malformed piece yields malformed output. decode() and toText() serve the way back,
 * from a body to values and from a value to readable text.
 */
#include "network/http/json_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

QByteArray JsonText::value(const QVariant& value) {
    // QJsonDocument writes only objects and arrays: wrap the value and drop the brackets.
    const QByteArray wrapped =
        QJsonDocument(QJsonArray{QJsonValue::fromVariant(value)}).toJson(QJsonDocument::Compact);
    // For the number 42 the wrapped text is [42], 4 bytes long; taking 2 bytes from index 1 leaves
    // 42.
    return wrapped.mid(1, wrapped.size() - 2);
}

QByteArray JsonText::object(const Members& members) {
    QByteArray out = "{";
    for (qsizetype i = 0; i < members.size(); ++i) {
        if (i > 0) out += ',';
        // Keys go through value() to be quoted and escaped; the member's value below is appended
        // as it stands.
        out += value(members[i].first);
        out += ':';
        out += members[i].second;
    }
    out += '}';
    return out;
}

QByteArray JsonText::array(const QList<QByteArray>& items) {
    QByteArray out = "[";
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i > 0) out += ',';
        out += items[i];
    }
    out += ']';
    return out;
}

QVariant JsonText::decode(const QByteArray& body) {
    if (body.trimmed().isEmpty()) return {};
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) return QString::fromUtf8(body);
    // Qt keeps numbers written without a fraction as qlonglong, others as double.
    if (doc.isObject()) return doc.object().toVariantMap();
    if (doc.isArray()) return doc.array().toVariantList();
    // A bare scalar is no object or array, so a body of 42 comes back as the string "42", not as a
    // number.
    return QString::fromUtf8(body);
}

QString JsonText::toText(const QVariant& value) {
    // A null inside decoded JSON is a valid QVariant holding nullptr, so isValid() alone would
    // miss it.
    if (!value.isValid() || value.isNull()) return QStringLiteral("null");
    switch (value.metaType().id()) {
    case QMetaType::QString: return value.toString();
    case QMetaType::QVariantMap:
        return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(value.toMap()))
                                     .toJson(QJsonDocument::Compact));
    case QMetaType::QVariantList:
        return QString::fromUtf8(QJsonDocument(QJsonArray::fromVariantList(value.toList()))
                                     .toJson(QJsonDocument::Compact));
    default: return QString::fromUtf8(JsonText::value(value));
    }
}
