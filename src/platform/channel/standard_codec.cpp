/*
 * Turns QVariants into tagged bytes and back. Encoding recurses through writeValue, which appends
 * to a single buffer and calls itself for the items of lists and maps. Decoding runs through a
 * Reader whose position only moves forward in take(), where the bounds are checked. Both
 * directions report failure by throwing CodecError, and the decoder refuses sizes in a longer form
 * than the encoder writes, repeated map keys and invalid UTF-8.
 */
#include "platform/channel/standard_codec.h"

#include <QMetaType>
#include <QStringList>
#include <QVariantHash>
#include <QVariantList>
#include <QVariantMap>
#include <QtEndian>

#include <limits>

namespace {

// These numbers are the wire format, so changing one breaks every peer. Values missing from the
// list, such as 5, are refused by readValue as unknown tags.
enum Tag : quint8 {
    TagNull = 0,
    TagTrue = 1,
    TagFalse = 2,
    TagInt32 = 3,
    TagInt64 = 4,
    TagDouble = 6,
    TagString = 7,
    TagBytes = 8,
    TagList = 12,
    TagMap = 13,
};

// Deeper nesting than any real call needs; guards the stack against hostile input.
constexpr int kMaxDepth = 64;
// Elements reserved ahead of a list's claimed count.
constexpr qsizetype kReserveLimit = 1024;

// Gives the same bytes on any host: the quint16 300 becomes 2C 01.
template <typename T> void appendLittleEndian(QByteArray& out, T value) {
    char buf[sizeof(T)];
    qToLittleEndian(value, buf);
    out.append(buf, sizeof(T));
}

// Picks the shortest form, the only one readSize accepts. 253 is the single byte FD, 254 becomes
// FE FE 00, 300 becomes FE 2C 01, and 65536 becomes FF 00 00 01 00.
void writeSize(QByteArray& out, qsizetype size) {
    if (size < 0 || quint64(size) > std::numeric_limits<quint32>::max())
        throw CodecError("value too large to encode");
    if (size < 254) {
        out.append(char(size));
    } else if (size <= 0xffff) {
        out.append(char(254));
        appendLittleEndian<quint16>(out, quint16(size));
    } else {
        out.append(char(255));
        appendLittleEndian<quint32>(out, quint32(size));
    }
}

void writeBytes(QByteArray& out, quint8 tag, const QByteArray& data) {
    out.append(char(tag));
    writeSize(out, data.size());
    out.append(data);
}

void writeInt32(QByteArray& out, qint32 v) {
    out.append(char(TagInt32));
    appendLittleEndian<qint32>(out, v);
}

void writeInt64(QByteArray& out, qint64 v) {
    out.append(char(TagInt64));
    appendLittleEndian<qint64>(out, v);
}

// String keys in ascending order, each followed by its value.
void writeMap(QByteArray& out, const QVariantMap& map) {
    out.append(char(TagMap));
    writeSize(out, map.size());
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        writeBytes(out, TagString, it.key().toUtf8());
        StandardCodec::writeValue(out, it.value());
    }
}

// Keeps the caller's order, so a repeated key has to be caught here; readValue would refuse the
// message otherwise. The search is linear in the keys seen so far, which makes the cost quadratic
// for large maps.
void writeOrderedMap(QByteArray& out, const OrderedMap& map) {
    out.append(char(TagMap));
    writeSize(out, map.entries.size());
    QStringList seen;
    for (const auto& [key, value] : map.entries) {
        if (seen.contains(key)) throw CodecError("map key repeated");
        seen.append(key);
        writeBytes(out, TagString, key.toUtf8());
        StandardCodec::writeValue(out, value);
    }
}

} // namespace

QByteArray StandardCodec::encode(const QVariant& value) {
    QByteArray out;
    writeValue(out, value);
    return out;
}

// The C++ type picks the tag, not the value: an int 5 goes out as int32, a qlonglong 5 as int64.
// On a throw, out keeps what was already appended; encode discards it with its local buffer.
void StandardCodec::writeValue(QByteArray& out, const QVariant& value) {
    // An invalid QVariant has no type id listed below and would otherwise end in the default case
    // and throw.
    if (!value.isValid()) {
        out.append(char(TagNull));
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Nullptr: out.append(char(TagNull)); return;
    case QMetaType::Bool: out.append(char(value.toBool() ? TagTrue : TagFalse)); return;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar: writeInt32(out, value.toInt()); return;
    case QMetaType::UInt: {
        const uint v = value.toUInt();
        // Unsigned values above 2147483647 do not fit int32: 2147483648 is sent as int64 and stays
        // positive.
        if (v <= uint(std::numeric_limits<qint32>::max()))
            writeInt32(out, qint32(v));
        else
            writeInt64(out, qint64(v));
        return;
    }
    case QMetaType::Long:
    case QMetaType::LongLong: writeInt64(out, value.toLongLong()); return;
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong v = value.toULongLong();
        // There is no unsigned 64-bit tag; a value above 2^63 - 1 would arrive negative.
        if (v > qulonglong(std::numeric_limits<qint64>::max()))
            throw CodecError("unsigned integer too large to encode");
        writeInt64(out, qint64(v));
        return;
    }
    // A float is widened to double without loss, so the peer sees a single floating-point type.
    case QMetaType::Double:
    case QMetaType::Float:
        out.append(char(TagDouble));
        appendLittleEndian<double>(out, value.toDouble());
        return;
    case QMetaType::QString: writeBytes(out, TagString, value.toString().toUtf8()); return;
    case QMetaType::QByteArray: writeBytes(out, TagBytes, value.toByteArray()); return;
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        const QVariantList list = value.toList();
        out.append(char(TagList));
        writeSize(out, list.size());
        for (const QVariant& item : list)
            writeValue(out, item);
        return;
    }
    case QMetaType::QVariantMap: writeMap(out, value.toMap()); return;
    case QMetaType::QVariantHash: {
        // In key order like any map, so that equal maps encode alike.
        const QVariantHash hash = value.toHash();
        QVariantMap ordered;
        for (auto it = hash.cbegin(); it != hash.cend(); ++it)
            ordered.insert(it.key(), it.value());
        writeMap(out, ordered);
        return;
    }
    default:
        // OrderedMap is not a built-in type and its id is assigned at run time, so it cannot be a
        // case label.
        if (value.metaType() == QMetaType::fromType<OrderedMap>()) {
            writeOrderedMap(out, value.value<OrderedMap>());
            return;
        }
        throw CodecError(std::string("cannot encode a value of type ") +
                         (value.typeName() ? value.typeName() : "unknown"));
    }
}

QVariant StandardCodec::decode(QByteArrayView bytes) {
    Reader reader(bytes);
    QVariant value = reader.readValue();
    if (!reader.atEnd()) throw CodecError("trailing bytes after value");
    return value;
}

QByteArrayView StandardCodec::Reader::take(qsizetype n) {
    // Compares with what is left instead of adding to m_pos, so a huge n cannot overflow. m_pos
    // never passes the end.
    if (n < 0 || n > m_bytes.size() - m_pos) throw CodecError("message truncated");
    // The view points into the caller's buffer; nothing is copied here.
    QByteArrayView view = m_bytes.sliced(m_pos, n);
    m_pos += n;
    return view;
}

quint8 StandardCodec::Reader::readByte() {
    return quint8(take(1).at(0));
}

// FE 2C 01 reads as 300, while FE 0A 00 is refused because 10 fits in one byte.
quint32 StandardCodec::Reader::readSize() {
    const quint8 first = readByte();
    if (first < 254) return first;
    // Only the shortest form is accepted, so every message has one encoding.
    if (first == 254) {
        const quint16 size = qFromLittleEndian<quint16>(take(2).data());
        if (size < 254) throw CodecError("size not in its shortest form");
        return size;
    }
    const quint32 size = qFromLittleEndian<quint32>(take(4).data());
    if (size <= 0xffff) throw CodecError("size not in its shortest form");
    return size;
}

QVariant StandardCodec::Reader::readValue() {
    return readValue(0);
}

QVariant StandardCodec::Reader::readValue(int depth) {
    // The outermost value has depth 0, so 64 levels of containers around a value pass and a 65th
    // is refused.
    if (depth > kMaxDepth) throw CodecError("values nested too deeply");
    const quint8 tag = readByte();
    switch (tag) {
    case TagNull: return QVariant();
    case TagTrue: return QVariant(true);
    case TagFalse: return QVariant(false);
    case TagInt32: return QVariant(int(qFromLittleEndian<qint32>(take(4).data())));
    case TagInt64: return QVariant(qlonglong(qFromLittleEndian<qint64>(take(8).data())));
    case TagDouble: return QVariant(qFromLittleEndian<double>(take(8).data()));
    case TagString: {
        const QByteArrayView utf8 = take(readSize());
        // QString::fromUtf8 replaces bad sequences instead of failing, so the bytes are checked
        // first.
        if (!isValidUtf8(utf8)) throw CodecError("string is not valid UTF-8");
        return QVariant(QString::fromUtf8(utf8));
    }
    case TagBytes: {
        const QByteArrayView data = take(readSize());
        // This constructor copies, so the result outlives the message buffer.
        return QVariant(QByteArray(data.data(), data.size()));
    }
    case TagList: {
        const quint32 count = readSize();
        // Every element takes at least one byte; refuse counts the buffer cannot hold.
        if (count > quint64(m_bytes.size() - m_pos)) throw CodecError("message truncated");
        QVariantList list;
        // A claimed count is not yet a value: reserve little, grow as elements really arrive.
        list.reserve(qMin<qsizetype>(count, kReserveLimit));
        for (quint32 i = 0; i < count; ++i)
            list.append(readValue(depth + 1));
        return list;
    }
    case TagMap: {
        const quint32 count = readSize();
        // A key alone takes two bytes, its tag and its size, so with 7 bytes left a count of 4 is
        // refused. Halving the remainder avoids doubling the count, which could wrap in 32 bits.
        if (count > quint64(m_bytes.size() - m_pos) / 2) throw CodecError("message truncated");
        QVariantMap map;
        for (quint32 i = 0; i < count; ++i) {
            const QVariant key = readValue(depth + 1);
            if (key.typeId() != QMetaType::QString) throw CodecError("map key is not a string");
            // In any order, but once: a repeat would silently drop a value.
            if (map.contains(key.toString())) throw CodecError("map key repeated");
            map.insert(key.toString(), readValue(depth + 1));
        }
        return map;
    }
    default: throw CodecError("unknown type tag " + std::to_string(tag));
    }
}

// Reads one sequence per round: the lead byte gives the length and the top bits, each continuation
// byte adds six more, and the finished code point is then checked against its range. Empty input
// is valid.
bool StandardCodec::isValidUtf8(QByteArrayView bytes) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int len;
        char32_t cp;
        // C0 and C1 are left out because they could only begin overlong forms of ASCII.
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        // Must come before the loop, which reads s[i + 1] up to s[i + len - 1].
        if (n - i < len) return false;
        for (int k = 1; k < len; ++k) {
            const unsigned char cc = s[i + k];
            if ((cc & 0xC0) != 0x80) return false;
            // For E2 82 AC, cp goes from 2 to 0x82 to 0x20AC.
            cp = (cp << 6) | (cc & 0x3F);
        }
        // E0 80 80 yields 0, an overlong form, and ED A0 80 yields the surrogate 0xD800; both
        // fail.
        if (len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) return false;
        // F4 90 80 80 passes the lead byte test but yields 0x110000, past the last code point.
        if (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) return false;
        i += len;
    }
    return true;
}
