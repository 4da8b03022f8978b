#pragma once

#include "secure_bytes.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix::crypto {

inline constexpr std::uint32_t kHardenedIndex = 0x80000000u;
inline constexpr std::uint32_t kXprvVersion = 0x0488ADE4u;
inline constexpr std::uint32_t kXpubVersion = 0x0488B21Eu;

struct ExtendedKey {
    SecureBytes privateKey; // 32 bytes
    SecureBytes chainCode;  // 32 bytes
    std::uint8_t depth = 0;
    std::uint32_t parentFingerprint = 0;
    std::uint32_t childNumber = 0;
};

// BIP-32 master node; throws CryptoError for a seed outside 16..64 bytes or an invalid key.
ExtendedKey masterKeyFromSeed(std::span<const std::uint8_t> seed);

// Private child derivation, hardened for index >= kHardenedIndex. A child that BIP-32 calls
// invalid throws CryptoError (no skipping to the next index).
ExtendedKey deriveChild(const ExtendedKey& parent, std::uint32_t index);

// Non-hardened children of one parent, each as deriveChild gives it; the parent's public key
// is computed once for all of them.
std::vector<ExtendedKey> deriveChildren(const ExtendedKey& parent,
                                        std::span<const std::uint32_t> indices);

// Path such as "m/86'/0'/0'/0/10000" ("'" or "h" marks a hardened step), from the master.
// A malformed path throws CryptoError.
ExtendedKey derivePath(const ExtendedKey& master, std::string_view path);

// 33-byte SEC1 compressed public key; throws CryptoError for an invalid private key.
std::array<std::uint8_t, 33> compressedPublicKey(std::span<const std::uint8_t> priv32);

// First four bytes of HASH160 of the compressed public key, big-endian.
std::uint32_t keyFingerprint(std::span<const std::uint8_t> priv32);

// Base58Check serialisations (78-byte payload).
std::string serializeXprv(const ExtendedKey& key, std::uint32_t version = kXprvVersion);
std::string serializeXpub(const ExtendedKey& key, std::uint32_t version = kXpubVersion);

} // namespace ombrix::crypto
