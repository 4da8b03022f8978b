#pragma once

#include "secure_bytes.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ombrix::crypto {

inline constexpr std::uint8_t kWifMainnet = 0x80;
inline constexpr std::uint8_t kWifTestnet = 0xEF;

// Base58Check of version || key (|| 0x01 when compressed); throws CryptoError for a key that
// is not a valid secp256k1 private key.
std::string encodeWif(std::span<const std::uint8_t> priv32, std::uint8_t version,
                      bool compressed = true);

struct DecodedWif {
    SecureBytes privateKey; // 32 bytes
    std::uint8_t version = 0;
    bool compressed = false;
};

// Any version byte is accepted and reported; nullopt for a bad checksum, a wrong length, a
// compression flag other than 0x01 or an invalid key.
std::optional<DecodedWif> decodeWif(std::string_view wif);

} // namespace ombrix::crypto
