/*
 * Checks segwit address coding against fixed strings at two levels: bech32Decode and bech32Encode
 * for the raw text form, then decodeSegwitAddress and encodeSegwitAddress for a witness version
 * and program. Valid strings are decoded, checked and encoded again, so a fault in either
 * direction shows. Invalid ones must be turned down by the decoder's result, while the encoder
 * refuses bad arguments by throwing CryptoError. The two helpers only bring strings to a form that
 * can be compared.
 */
#include "crypto/crypto_error.h"
#include "crypto/hex.h"
#include "crypto/segwit.h"

#include <gtest/gtest.h>

using namespace ombrix::crypto;

namespace {

// Encoders write lower case, so an upper-case vector such as A1LQFN3A is compared as a1lqfn3a.
// Only ASCII letters change, whatever the locale.
std::string lowerCase(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// scriptPubKey of a witness program: OP_n, push length, program.
std::string scriptPubKey(const SegwitAddress& a) {
    // Version 0 is the opcode 0x00, but versions 1 to 16 start at 0x51: version 16 gives 0x60, so
    // the two-byte program 751e becomes 6002751e.
    const std::uint8_t op = a.witnessVersion ? 0x50 + a.witnessVersion : 0;
    // A length of up to 75 is its own push opcode, and a witness program has at most 40 bytes, so
    // one byte is enough: 32 bytes give 20 in hex.
    return toHex(std::vector<std::uint8_t>{op, static_cast<std::uint8_t>(a.program.size())}) +
           toHex(a.program);
}

} // namespace

TEST(Bech32m, PublishedValidStrings) {
    // The entry built at run time is at the length limit: hrp "1", the separator, 82 data
    // characters and 6 of checksum make 90. The last 1 in a string is the separator, so an hrp may
    // itself hold a 1.
    const std::string valid[] = {
        "A1LQFN3A",
        "a1lqfn3a",
        "an83characterlonghumanreadablepartthatcontainsthetheexcludedcharactersbioandnumber11sg7hg"
        "6",
        "abcdef1l7aum6echk45nj3s0wdvt2fg8x9yrzpqzd3ryx",
        "11" + std::string(82, 'l') + "ludsr8",
        "split1checkupstagehandshakeupstreamerranterredcaperredlc445v",
        "?1v759aa",
    };
    for (const auto& s : valid) {
        SCOPED_TRACE(s);
        const Bech32Data d = bech32Decode(s);
        // Stops the test here on a failed decode, as hrp and values would mean nothing below.
        ASSERT_EQ(d.encoding, Encoding::Bech32m);
        EXPECT_EQ(bech32Encode(d.hrp, d.values, Encoding::Bech32m), lowerCase(s));
    }
}

TEST(Bech32m, PublishedInvalidStrings) {
    // The first three hrps are literals of their own because a hex escape takes in every hex digit
    // after it: "\x201" would be one escape, not a space followed by 1.
    const char* invalid[] = {
        "\x20"
        "1xj0phk", // hrp character out of range
        "\x7f"
        "1g6xzxy", // hrp character out of range
        "\x80"
        "1vctc34", // hrp character out of range
        "an84characterslonghumanreadablepartthatcontainsthetheexcludedcharactersbioandnumber11d6pts"
        "4",
        "qyrz8wqd2c9m",  // no separator
        "1qyrz8wqd2c9m", // empty hrp
        "y1b0jsk6g",     // invalid data character
        "lt1igcx5c0",    // invalid data character
        "in1muywd",      // checksum too short
        "mm1crxm3i",     // invalid character in checksum
        "au1s5cgom",     // invalid character in checksum
        "M1VUXWEZ",      // checksum over the upper-case hrp
        "16plkw9",       // empty hrp
        "1p2gdwpf",      // empty hrp
    };
    for (const char* s : invalid) {
        SCOPED_TRACE(s);
        // The decoder reports a bad string through its encoding field; an exception would fail
        // this test too.
        EXPECT_EQ(bech32Decode(s).encoding, Encoding::Invalid);
    }
}

TEST(SegwitAddress, PublishedValidAddresses) {
    // Each address is paired with its script in hex. The script's first two bytes give version and
    // length: 0014 is version 0 with 20 bytes, 5128 is version 1 with 40.
    const std::pair<const char*, const char*> valid[] = {
        {"BC1QW508D6QEJXTDG4Y5R3ZARVARY0C5XW7KV8F3T4",
         "0014751e76e8199196d454941c45d1b3a323f1433bd6"},
        {"tb1qrp33g0q5c5txsp9arysrx4k6zdkfs4nce4xj0gdcccefvpysxf3q0sl5k7",
         "00201863143c14c5166804bd19203356da136c985678cd4d27a1b8c6329604903262"},
        {"bc1pw508d6qejxtdg4y5r3zarvary0c5xw7kw508d6qejxtdg4y5r3zarvary0c5xw7kt5nd6y",
         "5128751e76e8199196d454941c45d1b3a323f1433bd6751e76e8199196d454941c45d1b3a323f1433bd6"},
        {"BC1SW50QGDZ25J", "6002751e"},
        {"bc1zw508d6qejxtdg4y5r3zarvaryvaxxpcs", "5210751e76e8199196d454941c45d1b3a323"},
        {"tb1qqqqqp399et2xygdj5xreqhjjvcmzhxw4aywxecjdzew6hylgvsesrxh6hy",
         "0020000000c4a5cad46221b2a187905e5266362b99d5e91c6ce24d165dab93e86433"},
        {"tb1pqqqqp399et2xygdj5xreqhjjvcmzhxw4aywxecjdzew6hylgvsesf3hn0c",
         "5120000000c4a5cad46221b2a187905e5266362b99d5e91c6ce24d165dab93e86433"},
        {"bc1p0xlxvlhemja6c4dqv22uapctqupfhlxm9h8z3k2e72q4k9hcz7vqzk5jj0",
         "512079be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798"},
    };
    for (const auto& [address, script] : valid) {
        SCOPED_TRACE(address);
        // Every address in the table has a two-letter hrp, so the first two characters are enough.
        // A new entry with a longer one would need another way to find it.
        const std::string hrp = lowerCase(std::string(address).substr(0, 2));
        const auto decoded = decodeSegwitAddress(hrp, address);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(scriptPubKey(*decoded), script);
        // The encoder is not told which checksum to use; it has to derive it from the version to
        // give back the same string.
        EXPECT_EQ(encodeSegwitAddress(hrp, decoded->witnessVersion, decoded->program),
                  lowerCase(address));
        // The same address is not valid under another network's hrp.
        EXPECT_FALSE(decodeSegwitAddress(hrp == "bc" ? "tb" : "bc", address));
    }
}

TEST(SegwitAddress, PublishedInvalidAddresses) {
    // The second string is the hrp handed to the decoder. It matches the address in all but the
    // first entry, so the others must fail for their own reason. The entry without a note carries
    // a 41-byte program, one more than the limit.
    const std::pair<const char*, const char*> invalid[] = {
        {"tc1p0xlxvlhemja6c4dqv22uapctqupfhlxm9h8z3k2e72q4k9hcz7vq5zuyut", "tb"}, // wrong hrp
        {"bc1p0xlxvlhemja6c4dqv22uapctqupfhlxm9h8z3k2e72q4k9hcz7vqh2y7hd", "bc"}, // v1 in bech32
        {"tb1z0xlxvlhemja6c4dqv22uapctqupfhlxm9h8z3k2e72q4k9hcz7vqglt7rf", "tb"}, // v2 in bech32
        {"BC1S0XLXVLHEMJA6C4DQV22UAPCTQUPFHLXM9H8Z3K2E72Q4K9HCZ7VQ54WELL", "bc"}, // v16 in bech32
        {"bc1qw508d6qejxtdg4y5r3zarvary0c5xw7kemeawh", "bc"},                     // v0 in bech32m
        {"tb1q0xlxvlhemja6c4dqv22uapctqupfhlxm9h8z3k2e72q4k9hcz7vq24jc47", "tb"}, // v0 in bech32m
        {"bc1p38j9r5y49hruaue7wxjce0updqjuyyx0kh56v8s25huc6995vvpql3jow4", "bc"}, // bad character
        {"BC130XLXVLHEMJA6C4DQV22UAPCTQUPFHLXM9H8Z3K2E72Q4K9HCZ7VQ7ZWS8R", "bc"}, // version 17
        {"bc1pw5dgrnzv", "bc"},                                                   // 1-byte program
        {"bc1p0xlxvlhemja6c4dqv22uapctqupfhlxm9h8z3k2e72q4k9hcz7v8n0nx0muaewav253zgeav", "bc"},
        {"BC1QR508D6QEJXTDG4Y5R3ZARVARYV98GJ9P", "bc"},                           // v0, 16 bytes
        {"tb1p0xlxvlhemja6c4dqv22uapctqupfhlxm9h8z3k2e72q4k9hcz7vq47Zagq", "tb"}, // mixed case
        {"bc1p0xlxvlhemja6c4dqv22uapctqupfhlxm9h8z3k2e72q4k9hcz7v07qwwzcrf",
         "bc"}, // padding > 4 bits
        {"tb1p0xlxvlhemja6c4dqv22uapctqupfhlxm9h8z3k2e72q4k9hcz7vpggkg4j",
         "tb"},              // non-zero padding
        {"bc1gmk9yu", "bc"}, // no data
    };
    for (const auto& [address, hrp] : invalid) {
        SCOPED_TRACE(address);
        EXPECT_FALSE(decodeSegwitAddress(hrp, address));
    }
}

TEST(SegwitAddress, EncoderRefusesWhatNoAddressCanHold) {
    // Only the lengths matter here: 1 and 41 lie just outside the allowed 2 to 40, while 33 lies
    // inside.
    const std::vector<std::uint8_t> p20(20, 1), p32(32, 1), p1(1, 1), p41(41, 1), p33(33, 1);
    // A length of 33 would do for version 1, but version 0 takes only 20 or 32 bytes.
    EXPECT_THROW(encodeSegwitAddress("bc", 0, p33), CryptoError);
    EXPECT_THROW(encodeSegwitAddress("bc", 1, p1), CryptoError);
    EXPECT_THROW(encodeSegwitAddress("bc", 1, p41), CryptoError);
    // Versions end at 16. This call and the next use a good program, so only the version can be
    // the cause.
    EXPECT_THROW(encodeSegwitAddress("bc", 17, p32), CryptoError);
    EXPECT_THROW(encodeSegwitAddress("bc", -1, p32), CryptoError);
    // The encoder throws on an upper-case hrp and does not lower it.
    EXPECT_THROW(encodeSegwitAddress("BC", 1, p32), CryptoError);
    EXPECT_THROW(encodeSegwitAddress("", 1, p32), CryptoError);
    // v0 gets bech32, v1 bech32m.
    EXPECT_EQ(bech32Decode(encodeSegwitAddress("tb", 0, p20)).encoding, Encoding::Bech32);
    EXPECT_EQ(bech32Decode(encodeSegwitAddress("tb", 1, p32)).encoding, Encoding::Bech32m);
}
