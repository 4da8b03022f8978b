/*
 * Lays out calls and replies as consecutive StandardCodec values, with one leading byte to tell
 * success from error. Nothing names or counts the fields, so each decoder must read them in the
 * order its encoder wrote them. MethodChannel uses the call pair and decodeEnvelope, and
 * MethodResult writes the envelopes.
 */
#include "platform/channel/method_codec.h"

#include "platform/channel/standard_codec.h"

namespace {
constexpr char kSuccess = 0;
constexpr char kError = 1;
} // namespace

QByteArray MethodCodec::encodeMethodCall(const MethodCall& call) {
    QByteArray out;
    StandardCodec::writeValue(out, call.method);
    StandardCodec::writeValue(out, call.arguments);
    return out;
}

MethodCall MethodCodec::decodeMethodCall(QByteArrayView bytes) {
    StandardCodec::Reader reader(bytes);
    const QVariant method = reader.readValue();
    if (method.typeId() != QMetaType::QString) throw CodecError("method name is not a string");
    // Braced initialisers are evaluated left to right, and this second read continues where the
    // method name ended.
    MethodCall call{method.toString(), reader.readValue()};
    if (!reader.atEnd()) throw CodecError("trailing bytes after method call");
    return call;
}

QByteArray MethodCodec::encodeSuccessEnvelope(const QVariant& value) {
    // One byte of value 0, not an empty array: even a null result stays distinct from the empty
    // not-implemented reply.
    QByteArray out(1, kSuccess);
    StandardCodec::writeValue(out, value);
    return out;
}

QByteArray MethodCodec::encodeErrorEnvelope(const QString& code, const QString& message,
                                            const QVariant& details) {
    QByteArray out(1, kError);
    StandardCodec::writeValue(out, code);
    StandardCodec::writeValue(out, message);
    StandardCodec::writeValue(out, details);
    return out;
}

MethodReply MethodCodec::decodeEnvelope(QByteArrayView bytes) {
    MethodReply reply;
    // The default kind is NotImplemented, so an untouched reply is the right answer for empty
    // bytes.
    if (bytes.isEmpty()) return reply;
    StandardCodec::Reader reader(bytes);
    const quint8 kind = reader.readByte();
    if (kind == kSuccess) {
        reply.kind = MethodReply::Kind::Success;
        reply.value = reader.readValue();
    } else if (kind == kError) {
        reply.kind = MethodReply::Kind::Error;
        const QVariant code = reader.readValue();
        const QVariant message = reader.readValue();
        if (code.typeId() != QMetaType::QString) throw CodecError("error code is not a string");
        // A null message is allowed and becomes an empty string; a number, say, is refused.
        if (message.isValid() && message.typeId() != QMetaType::QString)
            throw CodecError("error message is not a string");
        reply.code = code.toString();
        reply.message = message.toString();
        reply.details = reader.readValue();
    } else {
        // A first byte of 7 gives "unknown reply envelope 7".
        throw CodecError("unknown reply envelope " + std::to_string(kind));
    }
    // Applies to both kinds: bytes left over mean the two sides disagree on the layout.
    if (!reader.atEnd()) throw CodecError("trailing bytes after reply");
    return reply;
}
