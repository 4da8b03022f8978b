#pragma once

#include "secure_bytes.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix::crypto {

std::string base58Encode(std::span<const std::uint8_t> bytes);
// nullopt for any character outside the Base58 alphabet (white space included).
std::optional<std::vector<std::uint8_t>> base58Decode(std::string_view text);

// payload || first four bytes of double SHA-256, in Base58.
std::string base58CheckEncode(std::span<const std::uint8_t> payload);
// The payload, or nullopt for bad characters, fewer than 4 bytes or a wrong checksum.
std::optional<std::vector<std::uint8_t>> base58CheckDecode(std::string_view text);
// The same for secret payloads (WIF keys): every intermediate buffer is wiped.
std::optional<SecureBytes> base58CheckDecodeSecret(std::string_view text);

} // namespace ombrix::crypto
