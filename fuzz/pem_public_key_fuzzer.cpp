// The PEM text of the daemon's RSA public key, as the key hand-over reads it.
#include "crypto/rsa_pkcs1.h"
#include "fuzz_input.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view pem(reinterpret_cast<const char*>(data), size);
    try {
        const std::string cipher = ombrix::crypto::rsaEncryptPkcs1v15ToBase64(pem, "fuzz");
        // Only a key of 2048 bits or more takes it: 344 Base64 characters at the least.
        FUZZ_CHECK(cipher.size() >= 344 && cipher.size() % 4 == 0);
    } catch (const ombrix::crypto::RsaEncryptError& e) {
        FUZZ_CHECK(*e.what() != '\0');
    }
    return 0;
}
