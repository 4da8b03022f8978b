// The Base64 ciphertext of a stored phrase, as the plug-in's decrypt reads it: strict Base64,
// then the ephemeral point, the encrypted bytes and the tag.
#include "ecies.h"
#include "fuzz_input.h"
#include "platform/channel/standard_codec.h"
#include "strict_base64.h"

namespace {

// A fixed P-256 key made for this fuzzer (PKCS#8 DER); the seed corpus is encrypted under it.
const EcKey& fuzzKey() {
    static const EcKey key = EcKey::fromPrivateDer(QByteArray::fromHex(
        "308187020100301306072a8648ce3d020106082a8648ce3d030107046d306b0201010420d30d8d07b7f3031b"
        "c822d943d9803e9ca3fe727261cd78980f436d760971ab53a14403420004236e95347bb5797f7cf3fccf9a4e"
        "9008ece2d311c99e8d7971a998656e2cc2541557f4ba95b90046bb33272d9d50c14143679a1a3468a80a98b8"
        "00d460117bd6"));
    return key;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FUZZ_CHECK(!fuzzKey().isNull());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::optional<QByteArray> sealed =
        StrictBase64::decode(QString::fromUtf8(fuzzBytes(data, size)));
    if (!sealed) return 0;
    Ecies::Result opened = Ecies::decrypt(fuzzKey(), *sealed);
    if (opened.ok) {
        FUZZ_CHECK(opened.data.size() == sealed->size() - Ecies::kPointSize - Ecies::kTagSize);
        if (StandardCodec::isValidUtf8(opened.data)) QString::fromUtf8(opened.data);
        wipe(opened.data);
    } else {
        FUZZ_CHECK(!opened.error.isEmpty());
    }
    return 0;
}
