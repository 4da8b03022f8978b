// Base64 texts that reach the plug-in over the channel.
#include "fuzz_input.h"
#include "strict_base64.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(fuzzBytes(data, size));
    const std::optional<QByteArray> decoded = StrictBase64::decode(text);
    if (decoded) {
        // Only the one canonical form is accepted, and it means what Base64 says it means.
        FUZZ_CHECK(StrictBase64::encode(*decoded) == text);
        FUZZ_CHECK(QByteArray::fromBase64(text.toLatin1()) == *decoded);
    }
    return 0;
}
