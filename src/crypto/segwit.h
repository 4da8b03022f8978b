#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix::crypto {

// BIP-173 / BIP-350 checksum variants.
enum class Encoding { Invalid, Bech32, Bech32m };

struct Bech32Data {
    Encoding encoding = Encoding::Invalid;
    std::string hrp;                  // lower case
    std::vector<std::uint8_t> values; // 5-bit groups, checksum removed
};

// hrp must be lower case; values are 5-bit groups. Throws CryptoError for invalid input.
std::string bech32Encode(std::string_view hrp, std::span<const std::uint8_t> values,
                         Encoding encoding);
// encoding == Invalid when the text is not a valid bech32 or bech32m string.
Bech32Data bech32Decode(std::string_view text);

// Witness version 0 uses bech32, 1..16 bech32m; throws CryptoError for a version or program
// length that no valid address has.
std::string encodeSegwitAddress(std::string_view hrp, int witnessVersion,
                                std::span<const std::uint8_t> program);

struct SegwitAddress {
    int witnessVersion = 0;
    std::vector<std::uint8_t> program;
};

// nullopt unless the address is valid under BIP-173/350 for this hrp (compared ignoring
// case; hrp is given in lower case).
std::optional<SegwitAddress> decodeSegwitAddress(std::string_view hrp, std::string_view address);

} // namespace ombrix::crypto
