#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace ombrix::crypto {

// BIP-86 output key (key path only, no script tree): x(lift_x(x(P)) + t·G) with
// t = taggedHash("TapTweak", x(P)) and P = priv·G.
std::array<std::uint8_t, 32> taprootOutputKey(std::span<const std::uint8_t> priv32);

// P as a 33-byte compressed public key together with the output key of the same priv: one
// multiplication serves both.
struct TaprootKey {
    std::array<std::uint8_t, 33> publicKey;
    std::array<std::uint8_t, 32> outputKey;
};
TaprootKey taprootKey(std::span<const std::uint8_t> priv32);

// The same from a 33-byte compressed public key.
std::array<std::uint8_t, 32> taprootOutputKeyFromPublicKey(std::span<const std::uint8_t> pub33);

// Segwit v1 (bech32m) address of the output key, e.g. hrp "tb" or "bc".
std::string taprootAddress(std::span<const std::uint8_t> priv32, std::string_view hrp);

} // namespace ombrix::crypto
