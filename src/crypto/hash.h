#pragma once

#include "secure_bytes.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace ombrix::crypto {

using Hash256 = std::array<std::uint8_t, 32>;

// Bytes of a text, without copying (UTF-8 in, bytes out).
std::span<const std::uint8_t> asBytes(std::string_view text);

Hash256 sha256(std::span<const std::uint8_t> data);
Hash256 doubleSha256(std::span<const std::uint8_t> data);
// BIP-340 tagged hash: SHA-256(SHA-256(tag) || SHA-256(tag) || data).
Hash256 taggedHash(std::string_view tag, std::span<const std::uint8_t> data);
// RIPEMD-160(SHA-256(data)), the BIP-32 key identifier.
std::array<std::uint8_t, 20> hash160(std::span<const std::uint8_t> data);

SecureBytes hmacSha512(std::span<const std::uint8_t> key, std::span<const std::uint8_t> data);
SecureBytes pbkdf2HmacSha512(std::span<const std::uint8_t> password,
                             std::span<const std::uint8_t> salt, std::uint32_t iterations,
                             std::size_t outputLength);

// Bytes from OpenSSL's CSPRNG; throws CryptoError when it cannot deliver.
SecureBytes randomBytes(std::size_t n);

} // namespace ombrix::crypto
