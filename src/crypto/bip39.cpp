/*
 * Turns entropy into a BIP-39 phrase, checks phrases, and stretches a phrase into a 64-byte seed.
 * Encoding and checking share one bit layout: the entropy, then the leading bits of its SHA-256,
 * cut into 11-bit word indexes with the high bit first. mnemonicToSeed works on the text alone, so
 * a caller that needs a valid phrase has to call isValidMnemonic itself.
 */
#include "bip39.h"

#include "crypto_error.h"
#include "hash.h"

#include <algorithm>
#include <string>

namespace ombrix::crypto {

namespace {

constexpr std::uint32_t kSeedRounds = 2048;

// Binary search, so the list must be in ascending byte order. An empty or unknown word gives -1.
int wordIndex(std::string_view word) {
    const auto& list = englishWordList();
    const auto it = std::lower_bound(list.begin(), list.end(), word);
    if (it == list.end() || *it != word) return -1;
    return static_cast<int>(it - list.begin());
}

} // namespace

std::string entropyToMnemonic(std::span<const std::uint8_t> entropy) {
    const std::size_t n = entropy.size();
    if (n < 16 || n > 32 || n % 4 != 0)
        throw CryptoError("BIP-39 entropy must be 16, 20, 24, 28 or 32 bytes");
    const Hash256 checksum = sha256(entropy);
    // entropy || checksum byte; only the first n/4 checksum bits are used.
    SecureBytes bits(n + 1);
    std::copy(entropy.begin(), entropy.end(), bits.begin());
    bits[n] = checksum[0];
    // 16 bytes give (128 + 4) / 11 = 12 words and 32 bytes give (256 + 8) / 11 = 24; the accepted
    // lengths leave no remainder.
    const std::size_t words = (n * 8 + n / 4) / 11;
    const auto& list = englishWordList();
    std::string out;
    // No reallocation, so no stray copies of a partial phrase in freed memory.
    out.reserve(words * 9);
    for (std::size_t w = 0; w < words; ++w) {
        unsigned index = 0;
        for (std::size_t b = w * 11; b < w * 11 + 11; ++b)
            index = index << 1 | ((bits[b / 8] >> (7 - b % 8)) & 1u);
        if (w) out.push_back(' ');
        out.append(list[index]);
    }
    return out;
}

std::string generateMnemonic() {
    return entropyToMnemonic(randomBytes(16));
}

SecureBytes mnemonicToSeed(std::string_view mnemonic, std::string_view passphrase) {
    std::string salt = "mnemonic";
    salt.append(passphrase);
    return pbkdf2HmacSha512(asBytes(mnemonic), asBytes(salt), kSeedRounds, 64);
}

bool isValidMnemonic(std::string_view mnemonic) {
    // Word indexes carry the entropy: kept in a buffer that is wiped on return.
    SecureBytes indexes(2 * 24);
    std::size_t words = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = mnemonic.find(' ', start);
        // For the last word end is npos and substr clamps the huge count. A leading, trailing or
        // doubled space yields an empty word, which wordIndex rejects.
        const int index = wordIndex(mnemonic.substr(start, end - start));
        // The limit is tested before the writes below because indexes has room for 24 words only.
        if (index < 0 || words == 24) return false;
        indexes[2 * words] = static_cast<std::uint8_t>(index >> 8);
        indexes[2 * words + 1] = static_cast<std::uint8_t>(index);
        ++words;
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    if (words < 12 || words % 3 != 0) return false;
    const std::size_t totalBits = words * 11;
    const std::size_t checksumBits = totalBits / 33;
    const std::size_t entropyBytes = (totalBits - checksumBits) / 8;
    // Starts zeroed, so the loop can OR single bits into place.
    SecureBytes bits(entropyBytes + 1);
    for (std::size_t b = 0; b < totalBits; ++b) {
        const unsigned index =
            static_cast<unsigned>(indexes[2 * (b / 11)]) << 8 | indexes[2 * (b / 11) + 1];
        const unsigned bit = (index >> (10 - b % 11)) & 1u;
        bits[b / 8] |= static_cast<std::uint8_t>(bit << (7 - b % 8));
    }
    const Hash256 checksum = sha256(bits.span().first(entropyBytes));
    // 12 words carry 4 checksum bits, so the mask is 0xf0.
    const unsigned mask = 0xffu << (8 - checksumBits) & 0xffu;
    return (checksum[0] & mask) == (bits[entropyBytes] & mask);
}

} // namespace ombrix::crypto
