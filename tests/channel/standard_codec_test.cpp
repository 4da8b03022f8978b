/*
 * Tests the binary codec for values and, built on it, the codec for method calls and reply
 * envelopes. Values are encoded and decoded again, then compared by type as well as content, while
 * one test fixes the exact bytes. The rest feeds the decoder input that is cut short, altered,
 * ambiguous or makes excessive claims, and expects CodecError. A nested sample shared by several
 * tests mixes scalars, text, bytes and containers, so that truncation and corruption hit many
 * kinds of position.
 */
#include "platform/channel/method_codec.h"
#include "platform/channel/standard_codec.h"

#include <QDateTime>
#include <QVariantList>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Equal values of equal types, all the way down (QVariant's == would let 1 == 1LL pass).
::testing::AssertionResult sameTyped(const QVariant& a, const QVariant& b) {
    // Types are compared first, and containers then element by element, so a mismatch deep inside
    // is found too. Each level appends its index or key to the message, which gives the path to
    // the difference from the inside out. Two null values pass this check and compare equal at the
    // end.
    if (a.isValid() != b.isValid() || (a.isValid() && a.typeId() != b.typeId()))
        return ::testing::AssertionFailure()
               << "types differ: " << (a.isValid() ? a.typeName() : "null") << " vs "
               << (b.isValid() ? b.typeName() : "null");
    if (a.typeId() == QMetaType::QVariantList) {
        const QVariantList la = a.toList(), lb = b.toList();
        if (la.size() != lb.size()) return ::testing::AssertionFailure() << "list sizes differ";
        for (qsizetype i = 0; i < la.size(); ++i) {
            if (auto r = sameTyped(la[i], lb[i]); !r) return r << " at index " << i;
        }
        return ::testing::AssertionSuccess();
    }
    if (a.typeId() == QMetaType::QVariantMap) {
        const QVariantMap ma = a.toMap(), mb = b.toMap();
        // keys() comes back sorted, so this compares the sets of keys, not an order of insertion.
        if (ma.keys() != mb.keys()) return ::testing::AssertionFailure() << "map keys differ";
        for (const QString& key : ma.keys()) {
            if (auto r = sameTyped(ma[key], mb[key]); !r)
                return r << " under key " << key.toStdString();
        }
        return ::testing::AssertionSuccess();
    }
    // NaN is not equal to itself, so a correct round trip would fail the plain comparison below.
    if (a.typeId() == QMetaType::Double && std::isnan(a.toDouble()) && std::isnan(b.toDouble()))
        return ::testing::AssertionSuccess();
    if (a != b) return ::testing::AssertionFailure() << "values differ";
    return ::testing::AssertionSuccess();
}

QVariant nestedSample() {
    // Includes a null inside a list, a number too large for 32 bits (2 to the 40th), bytes with an
    // embedded zero, empty containers, and text whose UTF-8 form is longer than its character
    // count.
    return QVariantMap{
        {"name", QStringLiteral("korrin")},
        {"flags", QVariantList{true, false, QVariant()}},
        {"numbers", QVariantList{0, -1, qlonglong(1) << 40, 2.5}},
        {"bytes", QByteArray("\x00\x01\xff", 3)},
        {"inner", QVariantMap{{"list", QVariantList{QVariantList{}, QVariantMap{}}},
                              {"text", QStringLiteral("p\u00e5 \U0001F511")}}},
    };
}

TEST(StandardCodecTest, RoundTripsEveryTypeWithItsType) {
    const QVariantList values{
        QVariant(),
        QVariant::fromValue(nullptr),
        true,
        false,
        0,
        std::numeric_limits<qint32>::min(),
        std::numeric_limits<qint32>::max(),
        qlonglong(5), // stays 64-bit even though it would fit in 32
        std::numeric_limits<qlonglong>::min(),
        std::numeric_limits<qlonglong>::max(),
        0.0,
        -0.5,
        std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN(),
        QString(),
        QStringLiteral("\u00e9t\u00e9 \U0001F600"),
        QString(300, QChar('x')),   // two-byte size
        QString(70000, QChar('y')), // four-byte size
        QByteArray(),
        QByteArray("\x00\xff\x80", 3),
        QVariantList{},
        QVariantMap{},
        nestedSample(),
    };
    for (const QVariant& value : values) {
        const QVariant decoded = StandardCodec::decode(StandardCodec::encode(value));
        // A nullptr and an invalid QVariant share one null on the wire, so both are read back as
        // an invalid QVariant.
        const QVariant expected = value.typeId() == QMetaType::Nullptr ? QVariant() : value;
        EXPECT_TRUE(sameTyped(decoded, expected)) << value.typeName();
    }
}

TEST(StandardCodecTest, EncodesToTheFixedWireFormat) {
    const QByteArray bytes =
        StandardCodec::encode(QVariantMap{{"a", 1}, {"b", QVariantList{qlonglong(-2), "\u00e9"}}});
    // map of 2: "a" -> int32 1, "b" -> list of 2: int64 -2, "\u00e9"
    const QByteArray expected =
        QByteArray::fromHex("0d02 070161 0301000000 070162 0c02 04feffffffffffffff 0702c3a9");
    // Compared as spaced hex, so that a failure shows readable bytes.
    EXPECT_EQ(bytes.toHex(' '), expected.toHex(' '));
}

TEST(StandardCodecTest, WidensOtherIntegerTypesAndRefusesUnsupportedOnes) {
    EXPECT_TRUE(sameTyped(StandardCodec::decode(StandardCodec::encode(QVariant(uint(7)))), 7));
    // 4000000000 is above the int32 maximum of 2147483647, so it becomes an int64, whereas the 7
    // above fits and becomes an int32.
    EXPECT_TRUE(sameTyped(StandardCodec::decode(StandardCodec::encode(QVariant(uint(4000000000u)))),
                          qlonglong(4000000000u)));
    EXPECT_TRUE(sameTyped(StandardCodec::decode(StandardCodec::encode(QStringList{"a"})),
                          QVariantList{"a"}));
    EXPECT_THROW(StandardCodec::encode(QDateTime::currentDateTime()), CodecError);
    // The largest unsigned 64-bit value does not fit a signed one, and it is refused rather than
    // wrapped to a negative number.
    EXPECT_THROW(StandardCodec::encode(QVariant(std::numeric_limits<qulonglong>::max())),
                 CodecError);
}

TEST(StandardCodecTest, RejectsMalformedBytes) {
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // A thousand lists, each holding the next, around one null. The bytes are complete and well
    // formed, so only a limit on depth can reject them.
    QByteArray deep;
    for (int i = 0; i < 1000; ++i)
        deep.append("\x0c\x01", 2);
    deep.append('\0');
    // Lengths are given explicitly because many inputs contain zero bytes, at which a plain C
    // string would end. Some literals are split because a hex escape takes in every hex digit
    // after it: "\x01a" would be one byte, not 01 and the letter a. Several cases could be read
    // but are refused because a value has one spelling only, such as fe 01 00 for a size of 1 that
    // fits in one byte.
    const Case cases[] = {
        {"empty", QByteArray()},
        {"unknown tag 5", QByteArray("\x05", 1)},
        {"unknown tag 200", QByteArray("\xc8", 1)},
        {"int32 cut short", QByteArray("\x03\x01\x00", 3)},
        {"int64 cut short", QByteArray("\x04\x01\x00\x00\x00", 5)},
        {"double cut short", QByteArray("\x06\x00", 2)},
        {"string longer than the message", QByteArray("\x07\x05"
                                                      "ab",
                                                      4)},
        {"two-byte size cut short", QByteArray("\x07\xfe\x01", 3)},
        {"four-byte size past the end", QByteArray("\x08\xff\xff\xff\xff\x7f", 6)},
        {"list count past the end", QByteArray("\x0c\xff\xff\xff\xff\xff", 6)},
        {"map count past the end", QByteArray("\x0d\x05\x07\x01"
                                              "a\x00",
                                              6)},
        {"map key not a string", QByteArray("\x0d\x01\x03\x01\x00\x00\x00\x00", 8)},
        {"invalid UTF-8", QByteArray("\x07\x02\xc3\x28", 4)},
        {"overlong UTF-8", QByteArray("\x07\x02\xc0\xaf", 4)},
        {"UTF-8 surrogate", QByteArray("\x07\x03\xed\xa0\x80", 5)},
        {"UTF-8 past U+10FFFF", QByteArray("\x07\x04\xf4\x90\x80\x80", 6)},
        {"UTF-8 sequence cut at the end", QByteArray("\x07\x02"
                                                     "a\xe2",
                                                     4)},
        {"trailing bytes", QByteArray("\x00\x00", 2)},
        {"two-byte size that fits in one", QByteArray("\x07\xfe\x01\x00"
                                                      "a",
                                                      5)},
        {"four-byte size that fits in two", QByteArray("\x07\xff\x01\x00\x00\x00"
                                                       "a",
                                                       7)},
        {"map key repeated", QByteArray("\x0d\x02\x07\x01"
                                        "a\x00\x07\x01"
                                        "a\x01",
                                        10)},
        {"nested too deeply", deep},
    };
    for (const Case& c : cases)
        EXPECT_THROW(StandardCodec::decode(c.bytes), CodecError) << c.name;
}

// A peer may list a map's entries in its own order; the writer keeps the order it is given.
TEST(StandardCodecTest, MapsAreReadInAnyOrderAndWrittenInTheOrderGiven) {
    // Two entries with "b" first: b is the int32 2, and a is tag 01, which is true. QVariantMap
    // sorts its keys, so the decoded value does not show the order in which they arrived.
    const QByteArray descending("\x0d\x02\x07\x01"
                                "b\x03\x02\x00\x00\x00\x07\x01"
                                "a\x01",
                                14);
    EXPECT_TRUE(sameTyped(StandardCodec::decode(descending), QVariantMap{{"a", true}, {"b", 2}}));

    // A QVariantMap would put "ciphertext" before "keyTag"; OrderedMap keeps the order given, and
    // the byte positions below prove it.
    const OrderedMap ordered{{{"keyTag", "t"}, {"ciphertext", "c"}}};
    const QByteArray bytes = StandardCodec::encode(QVariant::fromValue(ordered));
    EXPECT_LT(bytes.indexOf("keyTag"), bytes.indexOf("ciphertext"));
    EXPECT_TRUE(
        sameTyped(StandardCodec::decode(bytes), QVariantMap{{"keyTag", "t"}, {"ciphertext", "c"}}));
    // An OrderedMap can hold the same key twice, so the encoder has to refuse what the decoder
    // would reject as a repeated key.
    EXPECT_THROW(StandardCodec::encode(QVariant::fromValue(OrderedMap{{{"a", 1}, {"a", 2}}})),
                 CodecError);
}

TEST(StandardCodecTest, EveryTruncationOfAValidMessageIsRejected) {
    const QByteArray whole = StandardCodec::encode(nestedSample());
    // Covers each length from zero up to one byte short of the whole. Sizes and counts come before
    // the content, so a shortened message always lacks something it has announced.
    for (qsizetype n = 0; n < whole.size(); ++n)
        EXPECT_THROW(StandardCodec::decode(whole.first(n)), CodecError) << "length " << n;
}

TEST(StandardCodecTest, CorruptedBytesDecodeToTheSameBytesOrFail) {
    const QByteArray whole = StandardCodec::encode(nestedSample());
    int decoded = 0;
    for (qsizetype i = 0; i < whole.size(); ++i) {
        // These bytes mean something to the format: 00, 07, 0c and 0d are the tags for null,
        // string, list and map, and fe and ff introduce two-byte and four-byte sizes. Putting them
        // in each position changes the structure, not just the content.
        for (const char replacement : {'\x00', '\x07', '\x0c', '\x0d', '\xfe', '\xff'}) {
            QByteArray bytes = whole;
            bytes[i] = replacement;
            try {
                const QVariant value = StandardCodec::decode(bytes);
                // Whatever is accepted is what the bytes say, with nothing lost: encoded again
                // (map keys then in order) it is as long and reads back the same.
                const QByteArray again = StandardCodec::encode(value);
                // The bytes themselves may differ, since the decoded map is written with sorted
                // keys, but sorting does not change the length.
                EXPECT_EQ(again.size(), bytes.size())
                    << "byte " << i << " set to " << int(quint8(replacement));
                EXPECT_TRUE(sameTyped(StandardCodec::decode(again), value))
                    << "byte " << i << " set to " << int(quint8(replacement));
                ++decoded;
            } catch (const CodecError&) {
            }
        }
    }
    EXPECT_GT(decoded, 0) << "no corruption left a valid message: the check above never ran";
}

// Counts that claim more than the message holds, nested as deep as allowed: with 10 MB
// behind them, reserving what they claim would ask for gigabytes.
TEST(StandardCodecTest, HostileCountsInATenMegabyteMessageEndInCodecError) {
    constexpr qsizetype size = 10 * 1024 * 1024;
    // The count 00 00 90 00 is 0x900000, or 9437184, which is less than the 10485760 bytes of the
    // message. Comparing the count with the bytes left is therefore not enough to refuse it. The
    // first element of each list is the next list, so all sixty claims are open at once.
    QByteArray nestedLists;
    for (int depth = 0; depth < 60; ++depth)
        nestedLists.append("\x0c\xff\x00\x00\x90\x00", 6); // list of 0x900000 elements
    // Each map claims 0x480000, or 4718592, entries. Even at two bytes an entry that is 9437184
    // bytes, still within the message. The key "k" comes first so that the next map is read as its
    // value.
    QByteArray nestedMaps;
    for (int depth = 0; depth < 60; ++depth)
        nestedMaps.append("\x0d\xff\x00\x00\x48\x00\x07\x01k", 9); // map, then one key
    const std::pair<const char*, QByteArray> cases[] = {
        {"nested lists", nestedLists},
        {"nested maps", nestedMaps},
        {"a list claiming 4 billion elements", QByteArray("\x0c\xff\xff\xff\xff\xff", 6)},
    };
    for (const auto& [name, head] : cases) {
        QByteArray message = head;
        // The padding cannot satisfy the lists: the innermost would use up 9437184 of the nulls,
        // leaving about a million for the next one out, which needs nearly as many again.
        message.append(size - message.size(), '\x00'); // nulls: one byte per element
        try {
            StandardCodec::decode(message);
            // Reached only if decoding returned, since either exception leaves the block before
            // it.
            ADD_FAILURE() << name << " decoded";
        } catch (const CodecError&) {
        } catch (const std::bad_alloc&) {
            ADD_FAILURE() << name << " ran out of memory";
        }
    }
}

TEST(MethodCodecTest, CallsAndEnvelopesRoundTrip) {
    const MethodCall call =
        MethodCodec::decodeMethodCall(MethodCodec::encodeMethodCall({"encrypt", nestedSample()}));
    EXPECT_EQ(call.method, "encrypt");
    EXPECT_TRUE(sameTyped(call.arguments, nestedSample()));

    const MethodReply success =
        MethodCodec::decodeEnvelope(MethodCodec::encodeSuccessEnvelope(QVariant()));
    // A successful call without a result stays distinct from "not implemented": its kind is
    // Success and its value is null.
    EXPECT_EQ(success.kind, MethodReply::Kind::Success);
    EXPECT_FALSE(success.value.isValid());

    const MethodReply error = MethodCodec::decodeEnvelope(
        MethodCodec::encodeErrorEnvelope("KEY_NOT_FOUND", "Private key not found"));
    EXPECT_EQ(error.kind, MethodReply::Kind::Error);
    EXPECT_EQ(error.code, "KEY_NOT_FOUND");
    EXPECT_EQ(error.message, "Private key not found");
    // No details were passed to the encoder, and they are read back as null.
    EXPECT_FALSE(error.details.isValid());

    EXPECT_EQ(MethodCodec::decodeEnvelope(MethodCodec::encodeNotImplemented()).kind,
              MethodReply::Kind::NotImplemented);
}

TEST(MethodCodecTest, RejectsMalformedCallsAndEnvelopes) {
    const QByteArray call = MethodCodec::encodeMethodCall({"encrypt", QVariantMap{{"a", 1}}});
    // A complete call followed by one more byte is refused, even though that byte alone would be a
    // valid null.
    EXPECT_THROW(MethodCodec::decodeMethodCall(call + '\0'), CodecError);
    // The method name is the int32 5 here, followed by null arguments: two well-formed values, but
    // the first has to be a string.
    EXPECT_THROW(MethodCodec::decodeMethodCall(StandardCodec::encode(5) + '\0'), CodecError);
    for (qsizetype n = 0; n < call.size(); ++n)
        EXPECT_THROW(MethodCodec::decodeMethodCall(call.first(n)), CodecError) << n;

    const QByteArray error = MethodCodec::encodeErrorEnvelope("CODE", "message");
    // Starts at one because an empty envelope is not malformed: it is the "not implemented" reply.
    for (qsizetype n = 1; n < error.size(); ++n)
        EXPECT_THROW(MethodCodec::decodeEnvelope(error.first(n)), CodecError) << n;
    // The leading byte 2 is not a known kind of envelope, although a valid null follows it.
    EXPECT_THROW(MethodCodec::decodeEnvelope(QByteArray("\x02\x00", 2)), CodecError);
    EXPECT_THROW(MethodCodec::decodeEnvelope(MethodCodec::encodeSuccessEnvelope(1) + '\0'),
                 CodecError);
    // An error whose code is not a string.
    EXPECT_THROW(MethodCodec::decodeEnvelope(QByteArray("\x01\x00\x00\x00", 4)), CodecError);
}

} // namespace
