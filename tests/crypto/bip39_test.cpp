#include "crypto/bip32.h"
#include "crypto/bip39.h"
#include "crypto/crypto_error.h"
#include "crypto/hex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

using namespace ombrix::crypto;

namespace {

std::vector<std::uint8_t> bytes(std::string_view hex) {
    return fromHex(hex).value();
}

struct Bip39Vector {
    const char* entropy;
    const char* mnemonic;
    const char* seed; // with passphrase "TREZOR"
    const char* xprv;
};

// From the published English vectors of BIP-39 (passphrase "TREZOR").
const Bip39Vector kVectors[] = {
    {"00000000000000000000000000000000",
     "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon "
     "about",
     "c55257c360c07c72029aebc1b53c05ed0362ada38ead3e3e9efa3708e53495531f09a6987599d18264c1e1c92f"
     "2cf141630c7a3c4ab7c81b2f001698e7463b04",
     "xprv9s21ZrQH143K3h3fDYiay8mocZ3afhfULfb5GX8kCBdno77K4HiA15Tg23wpbeF1pLfs1c5SPmYHrEpTuuRhxMwvK"
     "DwqdKiGJS9XFKzUsAF"},
    {"7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f",
     "legal winner thank year wave sausage worth useful legal winner thank yellow",
     "2e8905819b8723fe2c1d161860e5ee1830318dbf49a83bd451cfb8440c28bd6fa457fe1296106559a3c80937a1"
     "c1069be3a3a5bd381ee6260e8d9739fce1f607",
     "xprv9s21ZrQH143K2gA81bYFHqU68xz1cX2APaSq5tt6MFSLeXnCKV1RVUJt9FWNTbrrryem4ZckN8k4Ls1H6nwdvDTvn"
     "V7zEXs2HgPezuVccsq"},
    {"80808080808080808080808080808080",
     "letter advice cage absurd amount doctor acoustic avoid letter advice cage above",
     "d71de856f81a8acc65e6fc851a38d4d7ec216fd0796d0a6827a3ad6ed5511a30fa280f12eb2e47ed2ac03b5c46"
     "2a0358d18d69fe4f985ec81778c1b370b652a8",
     "xprv9s21ZrQH143K2shfP28KM3nr5Ap1SXjz8gc2rAqqMEynmjt6o1qboCDpxckqXavCwdnYds6yBHZGKHv7ef2eTXy46"
     "1PXUjBFQg6PrwY4Gzq"},
    {"ffffffffffffffffffffffffffffffff", "zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo wrong",
     "ac27495480225222079d7be181583751e86f571027b0497b5b5d11218e0a8a13332572917f0f8e5a589620c6f1"
     "5b11c61dee327651a14c34e18231052e48c069",
     "xprv9s21ZrQH143K2V4oox4M8Zmhi2Fjx5XK4Lf7GKRvPSgydU3mjZuKGCTg7UPiBUD7ydVPvSLtg9hjp7MQTYsW67rZH"
     "AXeccqYqrsx8LcXnyd"},
    {"9e885d952ad362caeb4efe34a8e91bd2",
     "ozone drill grab fiber curtain grace pudding thank cruise elder eight picnic",
     "274ddc525802f7c828d8ef7ddbcdc5304e87ac3535913611fbbfa986d0c9e5476c91689f9c8a54fd55bd38606a"
     "a6a8595ad213d4c9c9f9aca3fb217069a41028",
     "xprv9s21ZrQH143K2oZ9stBYpoaZ2ktHj7jLz7iMqpgg1En8kKFTXJHsjxry1JbKH19YrDTicVwKPehFKTbmaxgVEc5Tp"
     "HdS1aYhB2s9aFJBeJH"},
    {"7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f",
     "legal winner thank year wave sausage worth useful legal winner thank year wave sausage "
     "worth useful legal will",
     "f2b94508732bcbacbcc020faefecfc89feafa6649a5491b8c952cede496c214a0c7b3c392d168748f2d4a612ba"
     "da0753b52a1c7ac53c1e93abd5c6320b9e95dd",
     "xprv9s21ZrQH143K3Lv9MZLj16np5GzLe7tDKQfVusBni7toqJGcnKRtHSxUwbKUyUWiwpK55g1DUSsw76TF1T93VT4gz"
     "4wt5RM23pkaQLnvBh7"},
    {"0000000000000000000000000000000000000000000000000000000000000000",
     "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon "
     "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon "
     "abandon art",
     "bda85446c68413707090a52022edd26a1c9462295029f2e60cd7c4f2bbd3097170af7a4d73245cafa9c3cca8d5"
     "61a7c3de6f5d4a10be8ed2a5e608d68f92fcc8",
     "xprv9s21ZrQH143K32qBagUJAMU2LsHg3ka7jqMcV98Y7gVeVyNStwYS3U7yVVoDZ4btbRNf4h6ibWpY22iRmXq35qgLs"
     "79f312g2kj5539ebPM"},
    {"ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",
     "zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo "
     "vote",
     "dd48c104698c30cfe2b6142103248622fb7bb0ff692eebb00089b32d22484e1613912f0a5b694407be899ffd31"
     "ed3992c456cdf60f5d4564b8ba3f05a69890ad",
     "xprv9s21ZrQH143K2WFF16X85T2QCpndrGwx6GueB72Zf3AHwHJaknRXNF37ZmDrtHrrLSHvbuRejXcnYxoZKvRquTPyp"
     "2JiNG3XcjQyzSEgqCB"},
    {"68a79eaca2324873eacc50cb9c6eca8cc68ea5d936f98787c60c7ebc74e6ce7c",
     "hamster diagram private dutch cause delay private meat slide toddler razor book happy fancy "
     "gospel tennis maple dilemma loan word shrug inflict delay length",
     "64c87cde7e12ecf6704ab95bb1408bef047c22db4cc7491c4271d170a1b213d20b385bc1588d9c7b38f1b39d41"
     "5665b8a9030c9ec653d75e65f847d8fc1fc440",
     "xprv9s21ZrQH143K2XTAhys3pMNcGn261Fi5Ta2Pw8PwaVPhg3D8DWkzWQwjTJfskj8ofb81i9NP2cUNKxwjueJHHMQAn"
     "xtivTA75uUFqPFeWzk"},
};

const std::string kAbandon = kVectors[0].mnemonic;

} // namespace

TEST(Bip39, PublishedEnglishVectors) {
    for (const auto& v : kVectors) {
        SCOPED_TRACE(v.mnemonic);
        EXPECT_EQ(entropyToMnemonic(bytes(v.entropy)), v.mnemonic);
        EXPECT_TRUE(isValidMnemonic(v.mnemonic));
        const SecureBytes seed = mnemonicToSeed(v.mnemonic, "TREZOR");
        EXPECT_EQ(toHex(seed), v.seed);
        EXPECT_EQ(serializeXprv(masterKeyFromSeed(seed)), v.xprv);
    }
}

TEST(Bip39, WordListIsTheSortedPublishedList) {
    const auto& list = englishWordList();
    EXPECT_EQ(list.front(), "abandon");
    EXPECT_EQ(list[1], "ability");
    EXPECT_EQ(list.back(), "zoo");
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end()));
    EXPECT_EQ(std::set<std::string_view>(list.begin(), list.end()).size(), 2048u);
}

TEST(Bip39, SeedTakesThePhraseExactlyAsGiven) {
    const std::string reference = toHex(mnemonicToSeed(kAbandon));
    // The empty-passphrase seed of the all-zero vector (salt "mnemonic").
    EXPECT_EQ(reference,
              "5eb00bbddcf069084889a8ab9155568165f5c453ccb85e70811aaed6f6da5fc19a5ac40b389cd370d086"
              "206dec8aa6c43daea6690f20ad3d8d48b2d2ce9e38e4");
    std::string upper = kAbandon;
    upper[0] = 'A';
    std::string doubleSpace = kAbandon;
    doubleSpace.insert(doubleSpace.find(' '), " ");
    for (const std::string& variant :
         {kAbandon + "\n", kAbandon + " ", " " + kAbandon, doubleSpace, upper}) {
        SCOPED_TRACE(variant);
        EXPECT_NE(toHex(mnemonicToSeed(variant)), reference);
    }
    // Not a BIP-39 phrase at all, still a seed.
    EXPECT_EQ(mnemonicToSeed("not a mnemonic").size(), 64u);
    EXPECT_EQ(mnemonicToSeed("").size(), 64u);
}

TEST(Bip39, GeneratedPhraseHasTwelveListWordsAndAValidChecksum) {
    const auto& list = englishWordList();
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        const std::string phrase = generateMnemonic();
        SCOPED_TRACE(phrase);
        std::istringstream in(phrase);
        std::string word;
        int count = 0;
        while (in >> word) {
            ++count;
            EXPECT_TRUE(std::binary_search(list.begin(), list.end(), word));
        }
        EXPECT_EQ(count, 12);
        EXPECT_EQ(phrase.find("  "), std::string::npos);
        EXPECT_NE(phrase.front(), ' ');
        EXPECT_NE(phrase.back(), ' ');
        EXPECT_TRUE(isValidMnemonic(phrase));
        seen.insert(phrase);
    }
    EXPECT_EQ(seen.size(), 20u);
}

TEST(Bip39, ValidationRejectsBadPhrases) {
    const char* invalid[] = {
        "",
        // checksum word wrong
        "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon "
        "abandon",
        // not in the list
        "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon "
        "aboutt",
        // eleven words
        "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about",
        // spacing and case
        "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon "
        "about ",
        "abandon  abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon "
        "about",
        "Abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon "
        "about",
    };
    for (const char* phrase : invalid) {
        SCOPED_TRACE(phrase);
        EXPECT_FALSE(isValidMnemonic(phrase));
    }
}

TEST(Bip39, EntropyOfAnUnsupportedLengthThrows) {
    for (std::size_t n : {0u, 15u, 17u, 33u})
        EXPECT_THROW(entropyToMnemonic(std::vector<std::uint8_t>(n)), CryptoError) << n;
}
