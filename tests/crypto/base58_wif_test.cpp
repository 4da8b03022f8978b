/*
 * Checks Base58, Base58Check and WIF against fixed pairs in both directions, then feeds them
 * damaged text. The decoders answer bad text with an empty result, while encodeWif throws
 * CryptoError for a key it can't accept. The WIF tests share one private key, so their expected
 * strings differ only by version and compression.
 */
#include "crypto/base58.h"
#include "crypto/crypto_error.h"
#include "crypto/hex.h"
#include "crypto/wif.h"

#include <gtest/gtest.h>

using namespace ombrix::crypto;

namespace {

std::vector<std::uint8_t> bytes(std::string_view hex) {
    return fromHex(hex).value();
}

const char kKeyHex[] = "0c28fca386c7a227600b2fe50b7cae11ec86d3bf1fbe471be89827e19d72aa1d";

} // namespace

TEST(Base58, KnownEncodings) {
    // Each leading zero byte becomes one "1", so 0000 gives "11". The rest is one big number in
    // base 58: 0x61 is 97 = 1 * 58 + 39, and the digits 1 and 39 are written "2" and "g".
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"00", "1"},
        {"0000", "11"},
        {"61", "2g"},
        {"626262", "a3gV"},
        {"73696d706c792061206c6f6e6720737472696e67", "2cFupjhnEsSn59qHXstmK2ffpLv2"},
        {"00eb15231dfceb60925886b67d065299925915aeb172c06647",
         "1NS17iag9jJgTHD1VXjvLCEnZuQ3rJDE9L"},
        {"bf4f89001e670274dd", "3SEo3LWLoPntC"},
        {"ecac89cad93923c02321", "EJDM8drfXA6uyA"},
        {"00000000000000000000", "1111111111"},
    };
    for (const auto& [hex, text] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(base58Encode(bytes(hex)), text);
        EXPECT_EQ(base58Decode(text), bytes(hex));
    }
    for (const char* bad : {"0", "O", "I", "l", "3SEo 3LW", " 2g", "2g\n", "ü"})
        EXPECT_FALSE(base58Decode(bad)) << bad;
}

TEST(Base58Check, RoundTripAndDamage) {
    const std::vector<std::uint8_t> payload = bytes("00f54a5851e9372b87810a8e60cdd2e7cfd80b6e31");
    const std::string text = base58CheckEncode(payload);
    EXPECT_EQ(text, "1PMycacnJaSqwwJqjawXBErnLsZ7RkXUAs");
    EXPECT_EQ(base58CheckDecode(text), payload);

    std::string flipped = text;
    // The replacement depends on the last character so that the text really changes. Both letters
    // belong to the alphabet, so it is the checksum that has to catch the damage.
    flipped.back() = flipped.back() == 'A' ? 'B' : 'A';
    EXPECT_FALSE(base58CheckDecode(flipped));
    EXPECT_FALSE(base58CheckDecode(text.substr(0, text.size() - 1)));
    EXPECT_FALSE(base58CheckDecode(""));
    // This decodes to four zero bytes, which is long enough for a checksum over an empty payload
    // but does not match it.
    EXPECT_FALSE(base58CheckDecode("1111"));
    // An empty payload is valid: the result holds an empty vector, which differs from the empty
    // result of a failure.
    EXPECT_EQ(base58CheckDecode(base58CheckEncode({})), std::vector<std::uint8_t>{});
}

TEST(Wif, KnownKeysInEveryForm) {
    const auto key = bytes(kKeyHex);
    struct Case {
        std::uint8_t version;
        bool compressed;
        const char* wif;
    };
    const Case cases[] = {
        {kWifMainnet, false, "5HueCGU8rMjxEXxiPuD5BDku4MkFqeZyd4dZ1jvhTVqvbTLvyTJ"},
        {kWifMainnet, true, "KwdMAjGmerYanjeui5SHS7JkmpZvVipYvB2LJGU1ZxJwYvP98617"},
        {kWifTestnet, true, "cMzLdeGd5vEqxB8B6VFQoRopQ3sLAAvEzDAoQgvX54xwofSWj1fx"},
        {kWifTestnet, false, "91gGn1HgSap6CbU12F6z3pJri26xzp7Ay1VW6NHCoEayNXwRpu2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wif);
        EXPECT_EQ(encodeWif(key, c.version, c.compressed), c.wif);
        const auto decoded = decodeWif(c.wif);
        // Stops here on failure, because the lines below dereference the result.
        ASSERT_TRUE(decoded);
        EXPECT_EQ(toHex(decoded->privateKey), kKeyHex);
        EXPECT_EQ(decoded->version, c.version);
        EXPECT_EQ(decoded->compressed, c.compressed);
    }
    // The compressed testnet form is what the operator daemon gets: 52 characters, "c" first.
    EXPECT_EQ(encodeWif(key, kWifTestnet).size(), 52u);
}

TEST(Wif, MalformedTextIsRejected) {
    const auto key = bytes(kKeyHex);
    // The three hand-built payloads get a correct checksum from base58CheckEncode below, so only
    // the checks on their content can refuse them. This one has the length of a compressed key, 1
    // + 32 + 1 bytes, but its last byte is 2 instead of 1.
    std::vector<std::uint8_t> badFlag = {0xef};
    badFlag.insert(badFlag.end(), key.begin(), key.end());
    badFlag.push_back(0x02);
    // Version and compression flag are right here, but zero is not a valid private key.
    std::vector<std::uint8_t> zeroKey(34, 0);
    zeroKey[0] = 0xef;
    zeroKey[33] = 0x01;
    // One key byte is missing, which leaves 32 bytes in all instead of 33.
    std::vector<std::uint8_t> shortKey = {0xef};
    shortKey.insert(shortKey.end(), key.begin(), key.end() - 1);

    const std::string good = "cMzLdeGd5vEqxB8B6VFQoRopQ3sLAAvEzDAoQgvX54xwofSWj1fx";
    std::string badChecksum = good;
    badChecksum.back() = 'y';
    const std::string cases[] = {std::string(),
                                 good + " ",
                                 " " + good,
                                 good.substr(0, 51),
                                 badChecksum,
                                 base58CheckEncode(badFlag),
                                 base58CheckEncode(zeroKey),
                                 base58CheckEncode(shortKey)};
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(decodeWif(text));
    }
    // The first key has the right length and an invalid value; the second has a plain value but is
    // one byte short.
    EXPECT_THROW(encodeWif(std::vector<std::uint8_t>(32, 0), kWifTestnet), CryptoError);
    EXPECT_THROW(encodeWif(std::vector<std::uint8_t>(31, 1), kWifTestnet), CryptoError);
}
