#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

// JSON text in and out. QJsonObject sorts its keys, but the peers read members in a fixed
// order, so objects are written from ordered member lists of already-encoded values.
class JsonText {
public:
    using Members = QList<QPair<QString, QByteArray>>;

    // One scalar, list or map as compact JSON text (maps with sorted keys).
    static QByteArray value(const QVariant& value);
    // {"k1":v1,"k2":v2,...} in the given order; each value is JSON text.
    static QByteArray object(const Members& members);
    // [v1,v2,...]; each item is JSON text.
    static QByteArray array(const QList<QByteArray>& items);

    // A reply body as maps, lists, strings, qlonglong (whole numbers), double, bool or null.
    // A body that is not JSON comes back as its text; an empty body as a null QVariant.
    static QVariant decode(const QByteArray& body);

    // The text of a decoded value for error texts and diagnostic lines: strings as they are,
    // maps and lists as compact JSON, null as "null".
    static QString toText(const QVariant& value);
};
