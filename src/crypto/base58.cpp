/*
 * Converts between bytes and Base58 by long multiplication: for each input digit the number so far
 * is multiplied by the input base and the digit enters as the carry. Leading zero bytes and
 * leading '1' characters map to each other one for one and are counted separately, since they add
 * nothing to the number's value. All decoding runs through decodeSecure(); the Check functions add
 * or verify a four-byte checksum around the same conversion.
 */
#include "base58.h"

#include "hash.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <array>
#include <vector>

namespace ombrix::crypto {

namespace {

constexpr char kAlphabet[] = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";

// The table is built once from kAlphabet, with -1 for every other byte. The cast to unsigned char
// keeps characters above 127 from becoming negative indices.
int digitValue(char c) {
    static const auto table = [] {
        std::array<std::int8_t, 256> t{};
        t.fill(-1);
        for (int i = 0; i < 58; ++i)
            t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
        return t;
    }();
    return table[static_cast<unsigned char>(c)];
}

// Decodes into a wiped buffer; an empty optional for a character outside the alphabet.
std::optional<SecureBytes> decodeSecure(std::string_view text) {
    std::size_t zeros = 0;
    while (zeros < text.size() && text[zeros] == '1')
        ++zeros;
    // log(58) / log(256) < 0.733
    SecureBytes b256((text.size() - zeros) * 733 / 1000 + 1);
    // Counts the bytes in use at the end of b256, so each pass touches only those and the ones the
    // carry reaches. For "5R" the digits are 4 and 24: 4 * 58 + 24 = 256 stores 0 and carries 1,
    // giving the bytes 1, 0 and a length of 2.
    std::size_t length = 0;
    for (std::size_t i = zeros; i < text.size(); ++i) {
        const int value = digitValue(text[i]);
        if (value < 0) return std::nullopt;
        int carry = value;
        std::size_t j = 0;
        for (auto it = b256.span().rbegin(); (carry != 0 || j < length) && it != b256.span().rend();
             ++it, ++j) {
            carry += 58 * (*it);
            *it = static_cast<std::uint8_t>(carry % 256);
            carry /= 256;
        }
        length = j;
    }
    const std::size_t skip = b256.size() - length;
    // The first zeros bytes are not written below, so they must start as zero.
    SecureBytes out(zeros + length);
    std::copy(b256.begin() + skip, b256.end(), out.begin() + zeros);
    return out;
}

} // namespace

std::string base58Encode(std::span<const std::uint8_t> bytes) {
    std::size_t zeros = 0;
    while (zeros < bytes.size() && bytes[zeros] == 0)
        ++zeros;
    // Five base-58 digits per 32-bit limb (58^5 < 2^32), most significant first: a fifth of the
    // divisions of one digit at a time. The limbs may hold key material, so they are wiped.
    constexpr std::uint64_t kLimbBase = 58ull * 58 * 58 * 58 * 58;
    // log(256) / log(58) < 1.38
    std::vector<std::uint32_t> limbs((bytes.size() - zeros) * 138 / 100 / 5 + 2);
    std::size_t used = 0;
    for (std::size_t i = zeros; i < bytes.size(); ++i) {
        std::uint64_t carry = bytes[i];
        std::size_t j = 0;
        for (auto it = limbs.rbegin(); (carry != 0 || j < used) && it != limbs.rend(); ++it, ++j) {
            // A limb is below 58^5, which is under 2^30, so the shifted value fits easily in 64
            // bits.
            carry += std::uint64_t{*it} << 8;
            *it = static_cast<std::uint32_t>(carry % kLimbBase);
            carry /= kLimbBase;
        }
        used = j;
    }
    std::string out(zeros, '1');
    out.reserve(zeros + used * 5);
    // Each limb yields exactly five digits, padded with '1'. Only the padding before the first
    // significant digit is dropped: a lone limb of 59 gives "11122" and is written as "22", while
    // a '1' further on is kept.
    bool leading = true;
    for (std::size_t i = limbs.size() - used; i < limbs.size(); ++i) {
        char digits[5];
        std::uint32_t limb = limbs[i];
        for (int k = 4; k >= 0; --k, limb /= 58)
            digits[k] = kAlphabet[limb % 58];
        for (const char digit : digits) {
            if (leading && digit == kAlphabet[0]) continue;
            leading = false;
            out.push_back(digit);
        }
    }
    OPENSSL_cleanse(limbs.data(), limbs.size() * sizeof(std::uint32_t));
    return out;
}

std::optional<std::vector<std::uint8_t>> base58Decode(std::string_view text) {
    auto decoded = decodeSecure(text);
    if (!decoded) return std::nullopt;
    return std::vector<std::uint8_t>(decoded->begin(), decoded->end());
}

std::string base58CheckEncode(std::span<const std::uint8_t> payload) {
    SecureBytes data(payload.size() + 4);
    std::copy(payload.begin(), payload.end(), data.begin());
    const Hash256 check = doubleSha256(payload);
    std::copy(check.begin(), check.begin() + 4, data.begin() + payload.size());
    return base58Encode(data);
}

std::optional<SecureBytes> base58CheckDecodeSecret(std::string_view text) {
    auto decoded = decodeSecure(text);
    // The size test must come before the subtraction, which would wrap around for fewer than four
    // bytes. Exactly four bytes mean an empty payload.
    if (!decoded || decoded->size() < 4) return std::nullopt;
    const std::size_t n = decoded->size() - 4;
    const Hash256 check = doubleSha256(decoded->span().first(n));
    // CRYPTO_memcmp takes the same time wherever the first difference lies.
    if (CRYPTO_memcmp(check.data(), decoded->data() + n, 4) != 0) return std::nullopt;
    return SecureBytes(decoded->span().first(n));
}

std::optional<std::vector<std::uint8_t>> base58CheckDecode(std::string_view text) {
    auto payload = base58CheckDecodeSecret(text);
    if (!payload) return std::nullopt;
    // The copy is an ordinary vector that is not wiped, so secret payloads belong in
    // base58CheckDecodeSecret().
    return std::vector<std::uint8_t>(payload->begin(), payload->end());
}

} // namespace ombrix::crypto
