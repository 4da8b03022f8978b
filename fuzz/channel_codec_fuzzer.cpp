// Channel messages as the plug-in and the application receive them: values, method calls and
// reply envelopes.
#include "fuzz_input.h"
#include "platform/channel/method_codec.h"
#include "platform/channel/standard_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView bytes = fuzzBytes(data, size);

    std::optional<QVariant> value;
    try {
        value = StandardCodec::decode(bytes);
    } catch (const CodecError&) {
    }
    if (value) {
        // Whatever was read must write, as long as it came (nothing lost, map keys aside in
        // their order), and its written form must read back to itself.
        const QByteArray canonical = StandardCodec::encode(*value);
        FUZZ_CHECK(canonical.size() == bytes.size());
        FUZZ_CHECK(StandardCodec::encode(StandardCodec::decode(canonical)) == canonical);
    }

    // The strict UTF-8 check must agree with what Qt's decoder keeps.
    if (StandardCodec::isValidUtf8(bytes)) FUZZ_CHECK(QString::fromUtf8(bytes).toUtf8() == bytes);

    try {
        const MethodCall call = MethodCodec::decodeMethodCall(bytes);
        FUZZ_CHECK(MethodCodec::decodeMethodCall(MethodCodec::encodeMethodCall(call)).method ==
                   call.method);
    } catch (const CodecError&) {
    }
    try {
        const MethodReply reply = MethodCodec::decodeEnvelope(bytes);
        if (reply.kind == MethodReply::Kind::Error)
            FUZZ_CHECK(MethodCodec::decodeEnvelope(MethodCodec::encodeErrorEnvelope(
                                                       reply.code, reply.message, reply.details))
                           .code == reply.code);
    } catch (const CodecError&) {
    }
    return 0;
}
