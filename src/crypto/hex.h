#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix::crypto {

// Lower-case hexadecimal.
std::string toHex(std::span<const std::uint8_t> bytes);
// Either case; nullopt for an odd length or a non-hex character.
std::optional<std::vector<std::uint8_t>> fromHex(std::string_view hex);

} // namespace ombrix::crypto
