#pragma once

#include "platform/channel/codec_error.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QVariant>

#include <utility>

// A map whose entries are written in the order given, for a caller whose peer lists them so
// (a QVariantMap is written in key order). Wrap it in a QVariant with QVariant::fromValue.
struct OrderedMap {
    QList<std::pair<QString, QVariant>> entries;
};

// Typed binary encoding of the values that cross the method channel.
//
// Each value is a one-byte type tag followed by its payload, little-endian:
//   0 null, 1 true, 2 false, 3 int32, 4 int64, 6 double (IEEE 754),
//   7 string (size + UTF-8), 8 bytes (size + data), 12 list (size + values),
//   13 map (size + string key/value pairs, in any order, no key twice).
// A size is one byte below 254; 254 is followed by a uint16, 255 by a uint32.
//
// Decoded values are plain QVariants: int, qlonglong, double, bool, QString,
// QByteArray, QVariantList, QVariantMap, or an invalid QVariant for null.
class StandardCodec {
public:
    static QByteArray encode(const QVariant& value);
    // Throws CodecError on malformed input; never reads past the end.
    static QVariant decode(QByteArrayView bytes);

    // Appends one value to out; throws CodecError for types the codec cannot carry.
    static void writeValue(QByteArray& out, const QVariant& value);

    // Sequential reader over a buffer, for callers that decode several values in a row.
    class Reader {
    public:
        explicit Reader(QByteArrayView bytes) : m_bytes(bytes) {}
        QVariant readValue();
        bool atEnd() const { return m_pos == m_bytes.size(); }
        quint8 readByte();

    private:
        QVariant readValue(int depth);
        quint32 readSize();
        QByteArrayView take(qsizetype n);

        QByteArrayView m_bytes;
        qsizetype m_pos = 0;
    };

    // Strict UTF-8: no overlong forms, surrogates or code points past U+10FFFF.
    static bool isValidUtf8(QByteArrayView bytes);
};
