#pragma once

#include "crypto_error.h"

#include <string>
#include <string_view>

namespace ombrix::crypto {

// A rejected key or plaintext; the message says what was wrong.
class RsaEncryptError : public CryptoError {
public:
    using CryptoError::CryptoError;
};

// RSAES-PKCS1-v1_5 encryption of the plaintext bytes in one block under a PEM public key,
// returned as standard Base64 ("=" padded, no line breaks). The PEM text must start with
// "-----BEGIN PUBLIC KEY-----" (SubjectPublicKeyInfo, RSA only) or
// "-----BEGIN RSA PUBLIC KEY-----" (PKCS#1) and hold the matching END line. Only a strong key
// is used: a modulus of at least 2048 bits and an odd exponent of at least 3. Throws
// RsaEncryptError for anything else, and for a plaintext longer than k - 11 bytes.
std::string rsaEncryptPkcs1v15ToBase64(std::string_view pem, std::string_view plaintext);

} // namespace ombrix::crypto
