/*
 * Checks BIP-32 key derivation from seed to serialized keys. The published vectors fix the
 * absolute results; the other tests then compare the ways of deriving with each other, so that
 * deriveChild, deriveChildren and derivePath must agree on the same node. The last tests cover
 * refused input: seeds of a wrong length, malformed paths and keys outside the valid range, all of
 * which must throw CryptoError. Most tests start from the seed of the first vector, so a change to
 * that entry affects them too.
 */
#include "crypto/bip32.h"
#include "crypto/crypto_error.h"
#include "crypto/hex.h"

#include <gtest/gtest.h>

using namespace ombrix::crypto;

namespace {

// One derived key: its full path from the master, and both serialized forms expected there.
struct Node {
    const char* path;
    const char* xpub;
    const char* xprv;
};

// A seed in hex with the nodes below it. Each path starts at the master, so the order of the nodes
// does not matter to the test.
struct Bip32Vector {
    const char* seed;
    std::vector<Node> nodes;
};

// BIP-32 test vectors 1 to 4 (3 and 4 are the leading-zero cases).
const Bip32Vector kVectors[] = {
    {"000102030405060708090a0b0c0d0e0f",
     {
         {"m",
          "xpub661MyMwAqRbcFtXgS5sYJABqqG9YLmC4Q1Rdap9gSE8NqtwybGhePY2gZ29ESFjqJoCu1Rupje8YtGqsefD2"
          "65TMg7usUDFdp6W1EGMcet8",
          "xprv9s21ZrQH143K3QTDL4LXw2F7HEK3wJUD2nW2nRk4stbPy6cq3jPPqjiChkVvvNKmPGJxWUtg6LnF5kejMRNN"
          "U3TGtRBeJgk33yuGBxrMPHi"},
         {"m/0'",
          "xpub68Gmy5EdvgibQVfPdqkBBCHxA5htiqg55crXYuXoQRKfDBFA1WEjWgP6LHhwBZeNK1VTsfTFUHCdrfp1bgwQ"
          "9xv5ski8PX9rL2dZXvgGDnw",
          "xprv9uHRZZhk6KAJC1avXpDAp4MDc3sQKNxDiPvvkX8Br5ngLNv1TxvUxt4cV1rGL5hj6KCesnDYUhd7oWgT11eZ"
          "G7XnxHrnYeSvkzY7d2bhkJ7"},
         {"m/0'/1",
          "xpub6ASuArnXKPbfEwhqN6e3mwBcDTgzisQN1wXN9BJcM47sSikHjJf3UFHKkNAWbWMiGj7Wf5uMash7SyYq527H"
          "qck2AxYysAA7xmALppuCkwQ",
          "xprv9wTYmMFdV23N2TdNG573QoEsfRrWKQgWeibmLntzniatZvR9BmLnvSxqu53Kw1UmYPxLgboyZQaXwTCg8MSY"
          "3H2EU4pWcQDnRnrVA1xe8fs"},
         {"m/0'/1/2'",
          "xpub6D4BDPcP2GT577Vvch3R8wDkScZWzQzMMUm3PWbmWvVJrZwQY4VUNgqFJPMM3No2dFDFGTsxxpG5uJh7n7ep"
          "u4trkrX7x7DogT5Uv6fcLW5",
          "xprv9z4pot5VBttmtdRTWfWQmoH1taj2axGVzFqSb8C9xaxKymcFzXBDptWmT7FwuEzG3ryjH4ktypQSAewRiNMj"
          "ANTtpgP4mLTj34bhnZX7UiM"},
         {"m/0'/1/2'/2",
          "xpub6FHa3pjLCk84BayeJxFW2SP4XRrFd1JYnxeLeU8EqN3vDfZmbqBqaGJAyiLjTAwm6ZLRQUMv1ZACTj37sR62"
          "cfN7fe5JnJ7dh8zL4fiyLHV",
          "xprvA2JDeKCSNNZky6uBCviVfJSKyQ1mDYahRjijr5idH2WwLsEd4Hsb2Tyh8RfQMuPh7f7RtyzTtdrbdqqsunu5"
          "Mm3wDvUAKRHSC34sJ7in334"},
         {"m/0'/1/2'/2/1000000000",
          "xpub6H1LXWLaKsWFhvm6RVpEL9P4KfRZSW7abD2ttkWP3SSQvnyA8FSVqNTEcYFgJS2UaFcxupHiYkro49S8yGas"
          "TvXEYBVPamhGW6cFJodrTHy",
          "xprvA41z7zogVVwxVSgdKUHDy1SKmdb533PjDz7J6N6mV6uS3ze1ai8FHa8kmHScGpWmj4WggLyQjgPie1rFSruo"
          "UihUZREPSL39UNdE3BBDu76"},
     }},
    {"fffcf9f6f3f0edeae7e4e1dedbd8d5d2cfccc9c6c3c0bdbab7b4b1aeaba8a5a29f9c999693908d8a8784817e7b"
     "7875726f6c696663605d5a5754514e4b484542",
     {
         {"m",
          "xpub661MyMwAqRbcFW31YEwpkMuc5THy2PSt5bDMsktWQcFF8syAmRUapSCGu8ED9W6oDMSgv6Zz8idoc4a6mr8B"
          "DzTJY47LJhkJ8UB7WEGuduB",
          "xprv9s21ZrQH143K31xYSDQpPDxsXRTUcvj2iNHm5NUtrGiGG5e2DtALGdso3pGz6ssrdK4PFmM8NSpSBHNqPqm5"
          "5Qn3LqFtT2emdEXVYsCzC2U"},
         {"m/0",
          "xpub69H7F5d8KSRgmmdJg2KhpAK8SR3DjMwAdkxj3ZuxV27CprR9LgpeyGmXUbC6wb7ERfvrnKZjXoUmmDznezpb"
          "Zb7ap6r1D3tgFxHmwMkQTPH",
          "xprv9vHkqa6EV4sPZHYqZznhT2NPtPCjKuDKGY38FBWLvgaDx45zo9WQRUT3dKYnjwih2yJD9mkrocEZXo1ex8G8"
          "1dwSM1fwqWpWkeS3v86pgKt"},
         {"m/0/2147483647'",
          "xpub6ASAVgeehLbnwdqV6UKMHVzgqAG8Gr6riv3Fxxpj8ksbH9ebxaEyBLZ85ySDhKiLDBrQSARLq1uNRts8RuJi"
          "HjaDMBU4Zn9h8LZNnBC5y4a",
          "xprv9wSp6B7kry3Vj9m1zSnLvN3xH8RdsPP1Mh7fAaR7aRLcQMKTR2vidYEeEg2mUCTAwCd6vnxVrcjfy2kRgVsF"
          "awNzmjuHc2YmYRmagcEPdU9"},
         {"m/0/2147483647'/1",
          "xpub6DF8uhdarytz3FWdA8TvFSvvAh8dP3283MY7p2V4SeE2wyWmG5mg5EwVvmdMVCQcoNJxGoWaU9DCWh89Lojf"
          "Z"
          "537wTfunKau47EL2dhHKon",
          "xprv9zFnWC6h2cLgpmSA46vutJzBcfJ8yaJGg8cX1e5StJh45BBciYTRXSd25UEPVuesF9yog62tGAQtHjXajPPd"
          "bRCHuWS6T8XA2ECKADdw4Ef"},
         {"m/0/2147483647'/1/2147483646'",
          "xpub6ERApfZwUNrhLCkDtcHTcxd75RbzS1ed54G1LkBUHQVHQKqhMkhgbmJbZRkrgZw4koxb5JaHWkY4ALHY2grB"
          "GRjaDMzQLcgJvLJuZZvRcEL",
          "xprvA1RpRA33e1JQ7ifknakTFpgNXPmW2YvmhqLQYMmrj4xJXXWYpDPS3xz7iAxn8L39njGVyuoseXzU6rcxFLJ8"
          "HFsTjSyQbLYnMpCqE2VbFWc"},
         {"m/0/2147483647'/1/2147483646'/2",
          "xpub6FnCn6nSzZAw5Tw7cgR9bi15UV96gLZhjDstkXXxvCLsUXBGXPdSnLFbdpq8p9HmGsApME5hQTZ3emM2rnY5"
          "agb9rXpVGyy3bdW6EEgAtqt",
          "xprvA2nrNbFZABcdryreWet9Ea4LvTJcGsqrMzxHx98MMrotbir7yrKCEXw7nadnHM8Dq38EGfSh6dqA9QWTyefM"
          "LEcBYJUuekgW4BYPJcr9E7j"},
     }},
    {"4b381541583be4423346c643850da4b320e46a87ae3d2a4e6da11eba819cd4acba45d239319ac14f863b8d5ab5"
     "a0d0c64d2e8a1e7d1457df2e5a3c51c73235be",
     {
         {"m",
          "xpub661MyMwAqRbcEZVB4dScxMAdx6d4nFc9nvyvH3v4gJL378CSRZiYmhRoP7mBy6gSPSCYk6SzXPTf3ND1cZAc"
          "eL7SfJ1Z3GC8vBgp2epUt13",
          "xprv9s21ZrQH143K25QhxbucbDDuQ4naNntJRi4KUfWT7xo4EKsHt2QJDu7KXp1A3u7Bi1j8ph3EGsZ9Xvz9dGuV"
          "rtHHs7pXeTzjuxBrCmmhgC6"},
         {"m/0'",
          "xpub68NZiKmJWnxxS6aaHmn81bvJeTESw724CRDs6HbuccFQN9Ku14VQrADWgqbhhTHBaohPX4CjNLf9fq9MYo6o"
          "DaPPLPxSb7gwQN3ih19Zm4Y",
          "xprv9uPDJpEQgRQfDcW7BkF7eTya6RPxXeJCqCJGHuCJ4GiRVLzkTXBAJMu2qaMWPrS7AANYqdq6vcBcBUdJCVVF"
          "ceUvJFjaPdGZ2y9WACViL4L"},
     }},
    {"3ddd5602285899a946114506157c7997e5444528f3003f6134712147db19b678",
     {
         {"m",
          "xpub661MyMwAqRbcGczjuMoRm6dXaLDEhW1u34gKenbeYqAix21mdUKJyuyu5F1rzYGVxyL6tmgBUAEPrEz92mBX"
          "jByMRiJdba9wpnN37RLLAXa",
          "xprv9s21ZrQH143K48vGoLGRPxgo2JNkJ3J3fqkirQC2zVdk5Dgd5w14S7fRDyHH4dWNHUgkvsvNDCkvAwcSHNAQ"
          "whwgNMgZhLtQC63zxwhQmRv"},
         {"m/0'",
          "xpub69AUMk3qDBi3uW1sXgjCmVjJ2G6WQoYSnNHyzkmdCHEhSZ4tBok37xfFEqHd2AddP56Tqp4o56AePAgCjYdv"
          "pW2PU2jbUPFKsav5ut6Ch1m",
          "xprv9vB7xEWwNp9kh1wQRfCCQMnZUEG21LpbR9NPCNN1dwhiZkjjeGRnaALmPXCX7SgjFTiCTT6bXes17boXtjq3"
          "xLpcDjzEuGLQBM5ohqkao9G"},
         {"m/0'/1'",
          "xpub6BJA1jSqiukeaesWfxe6sNK9CCGaujFFSJLomWHprUL9DePQ4JDkM5d88n49sMGJxrhpjazuXYWdMf17C9T5"
          "XnxkopaeS7jGk1GyyVziaMt",
          "xprv9xJocDuwtYCMNAo3Zw76WENQeAS6WGXQ55RCy7tDJ8oALr4FWkuVoHJeHVAcAqiZLE7Je3vZJHxspZdFHfnB"
          "EjHqU5hG1Jaj32dVoS6XLT1"},
     }},
};

} // namespace

TEST(Bip32, PublishedVectors) {
    for (const auto& v : kVectors) {
        const ExtendedKey master = masterKeyFromSeed(fromHex(v.seed).value());
        for (const auto& node : v.nodes) {
            // The label is the first eight hex digits of the seed and the path, for example
            // "00010203 m/0'/1", which is enough to tell the vectors apart without printing a long
            // seed.
            SCOPED_TRACE(std::string(v.seed).substr(0, 8) + " " + node.path);
            const ExtendedKey key = derivePath(master, node.path);
            // Both strings come from the same private extended key, so the xpub comparison also
            // covers the step from private to public key.
            EXPECT_EQ(serializeXprv(key), node.xprv);
            EXPECT_EQ(serializeXpub(key), node.xpub);
        }
    }
}

TEST(Bip32, StepByStepDerivationMatchesThePath) {
    const ExtendedKey master = masterKeyFromSeed(fromHex(kVectors[0].seed).value());
    // The hardened bit is set by hand here, while the path below expresses it with "h". Index 0
    // with that bit and plain index 0 are different children.
    const ExtendedKey a = deriveChild(deriveChild(master, 0 | kHardenedIndex), 1);
    const ExtendedKey b = derivePath(master, "m/0h/1");
    EXPECT_EQ(a.privateKey, b.privateKey);
    // The chain code feeds the derivation of the next level, so two nodes with equal private keys
    // but different chain codes would still have different descendants.
    EXPECT_EQ(a.chainCode, b.chainCode);
    // Two steps below the master give depth 2. The child number is the index of the last step
    // alone, 1, with no hardened bit because that step is a normal one.
    EXPECT_EQ(b.depth, 2);
    EXPECT_EQ(b.childNumber, 1u);
    // The fingerprint identifies the direct parent, m/0', not the master. Writing the parent with
    // an apostrophe also shows that "'" and "h" mean the same.
    EXPECT_EQ(b.parentFingerprint, keyFingerprint(derivePath(master, "m/0'").privateKey));
    // A path with no steps is valid and gives back the master itself.
    EXPECT_EQ(serializeXprv(derivePath(master, "m")), kVectors[0].nodes[0].xprv);
}

TEST(Bip32, ChildrenOfOneParentAreTheSingleSteps) {
    const ExtendedKey master = masterKeyFromSeed(fromHex(kVectors[0].seed).value());
    const ExtendedKey parent = derivePath(master, "m/0h/1");
    // The indices have gaps, so an implementation that merely counted up from the first one would
    // fail.
    const std::uint32_t indices[] = {0, 2, 10000};
    const std::vector<ExtendedKey> children = deriveChildren(parent, indices);
    // The loop runs over the children but also indexes the array of three, so a longer result must
    // stop the test here.
    ASSERT_EQ(children.size(), 3u);
    // The serialized form holds the key, chain code, depth, child number and parent fingerprint,
    // so one comparison covers them all, and the position shows that results keep the order of the
    // indices.
    for (std::size_t i = 0; i < children.size(); ++i)
        EXPECT_EQ(serializeXprv(children[i]), serializeXprv(deriveChild(parent, indices[i])));
    // The batch call takes normal indices only. A caller that needs a hardened child has to use
    // deriveChild or a path.
    const std::uint32_t hardened[] = {1 | kHardenedIndex};
    EXPECT_THROW(deriveChildren(parent, hardened), CryptoError);
}

TEST(Bip32, HardenedAndNormalChildrenDiffer) {
    const ExtendedKey master = masterKeyFromSeed(fromHex(kVectors[0].seed).value());
    // A hardened child is computed from the parent's private key and a normal one from its public
    // key, so the same number 5 must lead to unrelated keys.
    EXPECT_FALSE(deriveChild(master, 5).privateKey ==
                 deriveChild(master, 5 | kHardenedIndex).privateKey);
}

TEST(Bip32, SeedLengthIsChecked) {
    // The accepted range is 16 to 64 bytes, both ends included: 15 and 65 fail, and the two limits
    // themselves pass below.
    EXPECT_THROW(masterKeyFromSeed(std::vector<std::uint8_t>(15, 1)), CryptoError);
    EXPECT_THROW(masterKeyFromSeed(std::vector<std::uint8_t>(65, 1)), CryptoError);
    EXPECT_NO_THROW(masterKeyFromSeed(std::vector<std::uint8_t>(16, 1)));
    EXPECT_NO_THROW(masterKeyFromSeed(std::vector<std::uint8_t>(64, 1)));
}

TEST(Bip32, MalformedPathsThrow) {
    const ExtendedKey master = masterKeyFromSeed(fromHex(kVectors[0].seed).value());
    // A path must start with a lowercase "m", and every slash must be followed by a plain decimal
    // number with at most one hardened mark. 2147483648 is 2^31, the first value that would run
    // into the hardened bit, so hardening can't be requested through the number. 4294967296 is
    // 2^32, which would wrap to 0 in 32 bits if the parser did not check the range.
    for (const char* path : {"", "M/0", "86'/0'", "m/", "m/86'/", "m//0", "m/x", "m/0x", "m/-1",
                             "m/+1", "m/2147483648", "m/1''", "m/ 1", "m/4294967296", "m0"}) {
        SCOPED_TRACE(path);
        EXPECT_THROW(derivePath(master, path), CryptoError);
    }
}

TEST(Bip32, InvalidKeysAreRejected) {
    // A default-constructed key has not been filled from a seed, and deriving from it must throw
    // instead of yielding a child.
    ExtendedKey broken;
    EXPECT_THROW(deriveChild(broken, 0), CryptoError);
    const std::vector<std::uint8_t> zero(32, 0);
    // This is the order n of the secp256k1 group. Valid private keys run from 1 to n - 1, so zero
    // and n are the nearest invalid values on either side.
    const std::vector<std::uint8_t> order =
        fromHex("fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141").value();
    EXPECT_THROW(compressedPublicKey(zero), CryptoError);
    EXPECT_THROW(compressedPublicKey(order), CryptoError);
    // The value would be in range, so it is the length of 31 bytes that must be refused; a short
    // key is not padded.
    EXPECT_THROW(compressedPublicKey(std::vector<std::uint8_t>(31, 1)), CryptoError);
}
