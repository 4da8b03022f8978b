#include "base58.h"

#include "hash.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <array>

namespace ombrix::crypto {

namespace {

constexpr char kAlphabet[] = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";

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
    SecureBytes out(zeros + length);
    std::copy(b256.begin() + skip, b256.end(), out.begin() + zeros);
    return out;
}

} // namespace

std::string base58Encode(std::span<const std::uint8_t> bytes) {
    std::size_t zeros = 0;
    while (zeros < bytes.size() && bytes[zeros] == 0)
        ++zeros;
    // log(256) / log(58) < 1.38; the working buffer may hold key material, so it is wiped.
    SecureBytes b58((bytes.size() - zeros) * 138 / 100 + 1);
    std::size_t length = 0;
    for (std::size_t i = zeros; i < bytes.size(); ++i) {
        int carry = bytes[i];
        std::size_t j = 0;
        for (auto it = b58.span().rbegin(); (carry != 0 || j < length) && it != b58.span().rend();
             ++it, ++j) {
            carry += 256 * (*it);
            *it = static_cast<std::uint8_t>(carry % 58);
            carry /= 58;
        }
        length = j;
    }
    std::string out(zeros, '1');
    out.reserve(zeros + length);
    for (std::size_t i = b58.size() - length; i < b58.size(); ++i)
        out.push_back(kAlphabet[b58[i]]);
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
    if (!decoded || decoded->size() < 4) return std::nullopt;
    const std::size_t n = decoded->size() - 4;
    const Hash256 check = doubleSha256(decoded->span().first(n));
    if (CRYPTO_memcmp(check.data(), decoded->data() + n, 4) != 0) return std::nullopt;
    return SecureBytes(decoded->span().first(n));
}

std::optional<std::vector<std::uint8_t>> base58CheckDecode(std::string_view text) {
    auto payload = base58CheckDecodeSecret(text);
    if (!payload) return std::nullopt;
    return std::vector<std::uint8_t>(payload->begin(), payload->end());
}

} // namespace ombrix::crypto
