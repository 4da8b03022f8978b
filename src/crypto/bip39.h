#pragma once

#include "secure_bytes.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace ombrix::crypto {

// The 2048 words of the BIP-39 English list, in list order.
const std::array<std::string_view, 2048>& englishWordList();

// Entropy of 16, 20, 24, 28 or 32 bytes to its phrase (words joined by single spaces);
// any other length throws CryptoError.
std::string entropyToMnemonic(std::span<const std::uint8_t> entropy);

// 16 fresh random bytes as a 12-word phrase.
std::string generateMnemonic();

// PBKDF2-HMAC-SHA512 (2048 rounds, salt "mnemonic" + passphrase) of the text exactly as
// given: no trimming, case change, normalisation, word-list or checksum check.
SecureBytes mnemonicToSeed(std::string_view mnemonic, std::string_view passphrase = {});

// True for 12/15/18/21/24 list words separated by single spaces with a matching checksum.
bool isValidMnemonic(std::string_view mnemonic);

} // namespace ombrix::crypto
