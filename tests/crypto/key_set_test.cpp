// The operator key set: BIP-39 seed, BIP-32 path m/86'/0'/0'/0/i, WIF, BIP-86 taproot address.
#include "crypto/bip32.h"
#include "crypto/bip39.h"
#include "crypto/crypto_error.h"
#include "crypto/hex.h"
#include "crypto/segwit.h"
#include "crypto/taproot.h"
#include "crypto/wif.h"

#include <gtest/gtest.h>

using namespace ombrix::crypto;

namespace {

const char kAbandon[] = "abandon abandon abandon abandon abandon abandon abandon abandon abandon "
                        "abandon abandon about";

struct Keys {
    std::string address;
    std::string wif;
    std::string publicKey;
};

Keys keysFor(const ExtendedKey& master, const std::string& path, std::string_view hrp,
             std::uint8_t wifVersion) {
    const ExtendedKey node = derivePath(master, path);
    return {taprootAddress(node.privateKey, hrp), encodeWif(node.privateKey, wifVersion),
            toHex(compressedPublicKey(node.privateKey))};
}

ExtendedKey masterOf(std::string_view mnemonic) {
    return masterKeyFromSeed(mnemonicToSeed(mnemonic));
}

} // namespace

// BIP-86's published vectors for the "abandon ... about" phrase.
TEST(Bip86, PublishedVectors) {
    const ExtendedKey master = masterOf(kAbandon);
    EXPECT_EQ(serializeXprv(master), "xprv9s21ZrQH143K3GJpoapnV8SFfukcVBSfeCficPSGfubmSFDxo1kuHnLi"
                                     "sriDvSnRRuL2Qrg5ggqHKNVpxR86QEC8w35uxmGoggxtQTPvfUu");
    const ExtendedKey account = derivePath(master, "m/86'/0'/0'");
    EXPECT_EQ(serializeXprv(account), "xprv9xgqHN7yz9MwCkxsBPN5qetuNdQSUttZNKw1dcYTV4mkaAFiBVGQziH"
                                      "s3NRSWMkCzvgjEe3n9xV8oYywvM8at9yRqyaZVz6TYYhX98VjsUk");
    EXPECT_EQ(serializeXpub(account), "xpub6BgBgsespWvERF3LHQu6CnqdvfEvtMcQjYrcRzx53QJjSxarj2afYWc"
                                      "LteoGVky7D3UKDP9QyrLprQ3VCECoY49yfdDEHGCtMMj92pReUsQ");

    struct Vector {
        const char* path;
        const char* xprv;
        const char* internalKey;
        const char* outputKey;
        const char* address;
    };
    const Vector vectors[] = {
        {"m/86'/0'/0'/0/0",
         "xprvA449goEeU9okwCzzZaxiy475EQGQzBkc65su82nXEvcwzfSskb2hAt2WymrjyRL6kpbVTGL3cKtp9herYXSjj"
         "Q"
         "1j4stsXXiRF7kXkCacK3T",
         "cc8a4bc64d897bddc5fbc2f670f7a8ba0b386779106cf1223c6fc5d7cd6fc115",
         "a60869f0dbcf1dc659c9cecbaf8050135ea9e8cdc487053f1dc6880949dc684c",
         "bc1p5cyxnuxmeuwuvkwfem96lqzszd02n6xdcjrs20cac6yqjjwudpxqkedrcr"},
        {"m/86'/0'/0'/0/1",
         "xprvA449goEeU9okyiF1LmKiDaTgeXvmh87DVyRd35VPbsSop8n8uALpbtrUhUXByPFKK7C2yuqrB1FrhiDkEMC4R"
         "G"
         "mA5KTwsE1aB5jRu9zHsuQ",
         "83dfe85a3151d2517290da461fe2815591ef69f2b18a2ce63f01697a8b313145",
         "a82f29944d65b86ae6b5e5cc75e294ead6c59391a1edc5e016e3498c67fc7bbb",
         "bc1p4qhjn9zdvkux4e44uhx8tc55attvtyu358kutcqkudyccelu0was9fqzwh"},
        {"m/86'/0'/0'/1/0",
         "xprvA3Ln3Gt3aphvUgzgEDT8vE2cYqb4PjFfpmbiFKphxLg1FjXQpkAk5M1ZKDY15bmCAHA35jTiawbFuwGtbDZog"
         "K"
         "F1WfjwxML4gK7WfYW5JRP",
         "399f1b2f4393f29a18c937859c5dd8a77350103157eb880f02e8c08214277cef",
         "882d74e5d0572d5a816cef0041a96b6c1de832f6f9676d9605c44d5e9a97d3dc",
         "bc1p3qkhfews2uk44qtvauqyr2ttdsw7svhkl9nkm9s9c3x4ax5h60wqwruhk7"},
    };
    for (const auto& v : vectors) {
        SCOPED_TRACE(v.path);
        const ExtendedKey node = derivePath(master, v.path);
        EXPECT_EQ(serializeXprv(node), v.xprv);
        const auto pub = compressedPublicKey(node.privateKey);
        EXPECT_EQ(toHex(std::span(pub).subspan(1)), v.internalKey);
        EXPECT_EQ(toHex(taprootOutputKey(node.privateKey)), v.outputKey);
        EXPECT_EQ(toHex(taprootOutputKeyFromPublicKey(pub)), v.outputKey);
        // The first vector's key has an odd y: its private key is negated before the tweak.
        const TaprootKey both = taprootKey(node.privateKey);
        EXPECT_EQ(both.publicKey, pub);
        EXPECT_EQ(toHex(both.outputKey), v.outputKey);
        EXPECT_EQ(taprootAddress(node.privateKey, "bc"), v.address);
        const auto decoded = decodeSegwitAddress("bc", v.address);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->witnessVersion, 1);
        EXPECT_EQ(toHex(decoded->program), v.outputKey);
    }
}

TEST(OperatorKeySet, SignetKeysOfTheAbandonPhrase) {
    // Cross-checked against an independent BIP-32/86 implementation.
    const ExtendedKey master = masterOf(kAbandon);
    const Keys expected[] = {
        {"tb1plp723sghgmvjax5akly3jqjwvcq7trlvpy22g25kchjk2s8raswqzf9hw7",
         "cN5GQhDqiiGnCK4kAte1RHX7JKRAXSBuKTMNECzS9FzqfdADTFYN",
         "02c4b528091ef2eb1e6d537981027c92c1f89f33743587adc8caecf38446fd6f93"},
        {"tb1p55qrt0dndewwmj3y94sdl4lkpy9am777atx0ncwnrzm0kdjz3ynqr0rmqq",
         "cUoBuGUudYgNVEyGq2aL7UwQfABLKninuycMVq8J8jKs8gAbrdfT",
         "025e329c79b8851be3fbf15d89296d8ed46a56ed2f6c6dc821bf66a68a3990d1cd"},
        {"tb1p8l9zwv4dzg8hmj58el0mw2fnttjkc0zr5hey2ryufmk7uvxauc2sxfywwz",
         "cW3aqesVfdmXNj1Ldi5Nu6M6QwPTTrcT1hKi1yi7z8Rzg4UbQKqS",
         "02d8bb56a382fe76ede32c4ec2c72a4e58b2100bdcf4c6a1ee6a274cc7acbb46c4"},
    };
    for (int i = 0; i < 3; ++i) {
        const std::string path = "m/86'/0'/0'/0/" + std::to_string(10000 + i);
        SCOPED_TRACE(path);
        const Keys keys = keysFor(master, path, "tb", kWifTestnet);
        EXPECT_EQ(keys.address, expected[i].address);
        EXPECT_EQ(keys.wif, expected[i].wif);
        EXPECT_EQ(keys.publicKey, expected[i].publicKey);
        EXPECT_EQ(keys.address.size(), 62u);
        EXPECT_TRUE(keys.address.starts_with("tb1p"));
        EXPECT_EQ(keys.wif.size(), 52u);
        EXPECT_EQ(keys.wif.front(), 'c');
        EXPECT_EQ(keys.publicKey.size(), 66u);
    }
}

TEST(OperatorKeySet, CoinTypeIsZeroNotTestnetOne) {
    const ExtendedKey master = masterOf(kAbandon);
    const Keys mainCoin = keysFor(master, "m/86'/0'/0'/0/10000", "tb", kWifTestnet);
    const Keys testCoin = keysFor(master, "m/86'/1'/0'/0/10000", "tb", kWifTestnet);
    EXPECT_EQ(testCoin.address, "tb1p7evts4nnps6manw7xllljjvflfyzu0g25x7wjd7vkgyvuv6xgg7sm3w6r7");
    EXPECT_NE(mainCoin.address, testCoin.address);
    EXPECT_NE(mainCoin.wif, testCoin.wif);
    EXPECT_NE(mainCoin.publicKey, testCoin.publicKey);
}

TEST(OperatorKeySet, PublicKeyIsTheUntweakedKey) {
    const ExtendedKey master = masterOf(kAbandon);
    const Keys keys = keysFor(master, "m/86'/0'/0'/0/10000", "tb", kWifTestnet);
    const auto program = decodeSegwitAddress("tb", keys.address).value().program;
    EXPECT_TRUE(keys.publicKey.starts_with("02") || keys.publicKey.starts_with("03"));
    EXPECT_NE(keys.publicKey.substr(2), toHex(program));
}

TEST(OperatorKeySet, TypingVariantsGiveAnotherKeySet) {
    const std::string reference =
        keysFor(masterOf(kAbandon), "m/86'/0'/0'/0/10000", "tb", kWifTestnet).address;
    EXPECT_EQ(keysFor(masterOf(kAbandon), "m/86'/0'/0'/0/10000", "tb", kWifTestnet).address,
              reference);
    std::string doubleSpace = kAbandon;
    doubleSpace.insert(doubleSpace.find(' '), " ");
    std::string capital = kAbandon;
    capital[0] = 'A';
    for (const std::string& variant : {std::string(kAbandon) + "\n", doubleSpace, capital}) {
        SCOPED_TRACE(variant);
        EXPECT_NE(keysFor(masterOf(variant), "m/86'/0'/0'/0/10000", "tb", kWifTestnet).address,
                  reference);
    }
}

TEST(Taproot, BadKeysThrow) {
    const std::vector<std::uint8_t> zero(32, 0);
    EXPECT_THROW(taprootOutputKey(zero), CryptoError);
    EXPECT_THROW(taprootAddress(std::vector<std::uint8_t>(31, 1), "tb"), CryptoError);
    std::vector<std::uint8_t> uncompressedPrefix(33, 1);
    uncompressedPrefix[0] = 0x04;
    EXPECT_THROW(taprootOutputKeyFromPublicKey(uncompressedPrefix), CryptoError);
}
