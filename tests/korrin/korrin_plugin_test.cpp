/*
 * Calls the plug-in's methods by name through a harness and checks the outcome: a success value,
 * an error with code and message, or not implemented. The plug-in works on an in-memory key vault
 * and item store that the fixture shares, so a test can lock them, make them unavailable or plant
 * bytes, and inspect them afterwards. Key tests go from a generated pair through Base64 ciphertext
 * back to text, while item tests store, read and delete by key and service name. One test checks
 * the ECIES bytes alone with fixed keys. What is printed to stdout counts as behaviour and is
 * compared exactly.
 */
#include "plugin_harness.h"

#include "ec_key.h"
#include "ecies.h"
#include "keychain_status.h"
#include "memory_item_store.h"
#include "memory_key_vault.h"
#include "strict_base64.h"

#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <gtest/gtest.h>

namespace {

// Takes base by value, so the caller's map is unchanged. On a shared key the entry from extra
// wins, because insert replaces.
QVariantMap merged(QVariantMap base, const QVariantMap& extra) {
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        base.insert(it.key(), it.value());
    return base;
}

class KorrinPluginTest : public ::testing::Test {
protected:
    std::shared_ptr<MemoryKeyVault> vault = std::make_shared<MemoryKeyVault>();
    std::shared_ptr<MemoryItemStore> store = std::make_shared<MemoryItemStore>();
    // Declared after vault and store because members are initialised in declaration order and the
    // harness takes both.
    PluginHarness plugin{vault, store};

    // Also requires that the error carries no details. The context names the failing row when a
    // table of cases is run.
    void expectError(const Outcome& outcome, const QString& code, const QString& message,
                     const char* context = "") {
        EXPECT_EQ(outcome.kind, Outcome::Error) << context;
        EXPECT_EQ(outcome.code, code) << context;
        EXPECT_EQ(outcome.message, message) << context;
        EXPECT_FALSE(outcome.details.isValid()) << context;
    }
    // Returns the whole outcome, so that tests can check refusals as well as the decrypted text.
    Outcome decrypt(const QString& tag, const QString& ciphertext) {
        return plugin.call("decrypt", QVariantMap{{"keyTag", tag}, {"ciphertext", ciphertext}});
    }
};

TEST_F(KorrinPluginTest, OnlyTheExactMethodNamesAreImplemented) {
    // These are near misses: wrong case, a trailing space, an empty name. Matching must neither
    // trim nor fold case, and the reply is "not implemented" although the arguments are a proper
    // map.
    for (const char* name : {"getPrivateKey", "Encrypt", "DECRYPT", "isSecureEnclaveavailable",
                             "generateKeyPair ", "", "storeInKeyChain"}) {
        EXPECT_EQ(plugin.call(name, QVariantMap{{"keyTag", "t"}}).kind, Outcome::NotImplemented)
            << '"' << name << '"';
    }
}

TEST_F(KorrinPluginTest, InvalidArgumentsAreRefusedAndChangeNothing) {
    // A complete argument map. The cases derived from it spoil one entry each, so the refusal has
    // a single possible cause.
    const QVariantMap key{
        {"keyTag", "t"}, {"requireAuth", true}, {"authPrompt", "p"}, {"storeInKeychain", true}};
    // Both helpers take the map by value, so key and item stay complete for the next case.
    auto without = [](QVariantMap map, const QString& name) {
        map.remove(name);
        return map;
    };
    auto with = [](QVariantMap map, const QString& name, const QVariant& value) {
        map.insert(name, value);
        return map;
    };
    const QVariantMap item{{"key", "k"},
                           {"value", "v"},
                           {"serviceName", "s"},
                           {"requireAuth", false},
                           {"syncAcrossDevices", false}};
    struct Case {
        const char* name;
        const char* method;
        QVariant arguments;
    };
    // Types have to match exactly. QVariant could turn "true" into a boolean or 5 into text, so
    // the plug-in must look at the type and not just convert. A null tag is refused too, although
    // its entry is present.
    const Case cases[] = {
        {"generate without authPrompt", "generateKeyPair", without(key, "authPrompt")},
        {"generate with requireAuth as text", "generateKeyPair", with(key, "requireAuth", "true")},
        {"generate with a null tag", "generateKeyPair", with(key, "keyTag", QVariant())},
        {"generate with a list", "generateKeyPair", QVariantList{"t", true, "p", true}},
        {"generate without arguments", "generateKeyPair", QVariant()},
        {"encrypt without plaintext", "encrypt", QVariantMap{{"keyTag", "t"}}},
        {"encrypt with bytes", "encrypt",
         QVariantMap{{"keyTag", "t"}, {"plaintext", QByteArray("x")}}},
        {"decrypt with a number", "decrypt", QVariantMap{{"keyTag", "t"}, {"ciphertext", 5}}},
        {"deleteKeyPair without tag", "deleteKeyPair", QVariantMap{}},
        {"store without syncAcrossDevices", "storeInKeychain", without(item, "syncAcrossDevices")},
        {"store with syncAcrossDevices as text", "storeInKeychain",
         with(item, "syncAcrossDevices", "yes")},
        {"store with a numeric value", "storeInKeychain", with(item, "value", 1)},
        {"read without serviceName", "readFromKeychain", QVariantMap{{"key", "k"}}},
        {"delete with a bool key", "deleteFromKeychain",
         QVariantMap{{"key", true}, {"serviceName", "s"}}},
    };
    for (const Case& c : cases)
        expectError(plugin.call(c.method, c.arguments), "INVALID_ARGUMENTS", "Invalid arguments",
                    c.name);
    // Checked after the whole table: no refused call may have created a key or an item on the way.
    EXPECT_EQ(vault->keyCount("t"), 0);
    EXPECT_EQ(store->itemCount(), 0);
}

TEST_F(KorrinPluginTest, CiphertextThatIsNotStrictBase64IsInvalidArguments) {
    plugin.generate("t");
    const QString good = plugin.encrypt("t", "secret words");
    // The 12 plaintext bytes make 65 + 12 + 16 = 93 raw bytes, or 124 Base64 characters. A cut at
    // 40 falls between groups of four, so only the inserted character is wrong. In "QR==" the R is
    // 17, binary 010001; a single byte uses its top two bits, and the other four, 0001, would have
    // to be zero.
    const QString cases[] = {
        good.left(40) + "\n" + good.mid(40),
        good.left(40) + " " + good.mid(40),
        good + "\n",
        good.chopped(1),            // padding cut off
        "AAA*" + good.mid(4),       // outside the alphabet
        "QQ==QQ==" + good,          // padding in the middle
        QStringLiteral("QR=="),     // non-zero pad bits
        QStringLiteral("\u00e9AAA") // not even ASCII
    };
    // Text that is not strict Base64 is an argument error. Well-formed Base64 with bad content is
    // a DECRYPTION_ERROR instead, as the test on altered ciphertext shows.
    for (const QString& text : cases)
        expectError(decrypt("t", text), "INVALID_ARGUMENTS", "Invalid arguments",
                    text.toStdString().c_str());
}

TEST_F(KorrinPluginTest, EncryptionRoundTripsAndIsFreshEachTime) {
    plugin.generate("t");
    // A plain phrase, text with characters of two and four UTF-8 bytes, and the empty string.
    for (const QString& plaintext :
         {QStringLiteral("abandon ability able about above absent absorb abstract absurd abuse "
                         "access accident"),
          QStringLiteral("p\u00e5 \U0001F511"), QString()}) {
        const QString first = plugin.encrypt("t", plaintext);
        const QString second = plugin.encrypt("t", plaintext);
        // The ephemeral key is new for each encryption, so even equal plaintexts, the empty one
        // included, give different ciphertexts.
        EXPECT_NE(first, second);
        for (const QString& ciphertext : {first, second}) {
            const Outcome opened = decrypt("t", ciphertext);
            ASSERT_EQ(opened.kind, Outcome::Success);
            // An invalid value would also read as an empty string, so the type check is what tells
            // empty text from a null reply.
            EXPECT_EQ(opened.value.typeId(), QMetaType::QString);
            EXPECT_EQ(opened.value.toString(), plaintext);
        }
        // Ephemeral point, then one byte per plaintext byte, then the tag.
        const QByteArray raw = *StrictBase64::decode(first);
        // For the second plaintext the UTF-8 length is 1 + 2 + 1 + 4 = 8, so the total is 65 + 8 +
        // 16 = 89. The leading 0x04 marks an uncompressed point: that byte plus two 32-byte
        // coordinates make 65.
        EXPECT_EQ(raw.size(), 65 + plaintext.toUtf8().size() + 16);
        EXPECT_EQ(raw.at(0), '\x04');
    }
}

TEST_F(KorrinPluginTest, AlteredOrForeignCiphertextFailsToDecrypt) {
    plugin.generate("t");
    plugin.generate("other");
    const QByteArray raw = *StrictBase64::decode(plugin.encrypt("t", "secret words"));
    // Flips the lowest bit of one byte and encodes again. The result is still strict Base64, so it
    // gets past the argument check and has to fail in decryption.
    auto flipped = [&raw](qsizetype at) {
        QByteArray copy = raw;
        copy[at] = char(copy[at] ^ 0x01);
        return StrictBase64::encode(copy);
    };
    // The raw data is 93 bytes: the point at 0 to 64, the encrypted bytes at 65 to 76, the tag at
    // 77 to 92. Thus 10, 70 and 92 hit one part each, and 80 bytes is one less than the 81 that
    // point and tag need.
    const QString cases[] = {
        flipped(70),                        // encrypted bytes
        flipped(raw.size() - 1),            // tag
        flipped(10),                        // ephemeral point
        StrictBase64::encode(raw.left(80)), // too short for point and tag
        QString(),                          // empty: valid Base64, no data
        plugin.encrypt("other", "x"),       // made for another key
    };
    for (const QString& ciphertext : cases) {
        const Outcome outcome = decrypt("t", ciphertext);
        EXPECT_EQ(outcome.kind, Outcome::Error);
        EXPECT_EQ(outcome.code, "DECRYPTION_ERROR");
        // The text after the prefix depends on the cause, so the test only requires that there is
        // some.
        EXPECT_TRUE(outcome.message.startsWith("Decryption failed: "))
            << outcome.message.toStdString();
        EXPECT_GT(outcome.message.size(), QString("Decryption failed: ").size());
    }
}

TEST_F(KorrinPluginTest, EveryKeyUnderATagOpensWhatWasSealedForIt) {
    // Each save adds a key under the operator's tag; older phrases must still open.
    QStringList sealed;
    // Each phrase is sealed right after a key is added. Whichever key of the tag encryption picks,
    // decryption gets only the tag and must find the matching one.
    for (int i = 0; i < 3; ++i) {
        plugin.generate("t");
        sealed << plugin.encrypt("t", QStringLiteral("phrase %1").arg(i));
    }
    ASSERT_EQ(vault->keyCount("t"), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(decrypt("t", sealed.at(i)).value.toString(), QStringLiteral("phrase %1").arg(i));
}

TEST_F(KorrinPluginTest, EncryptNeedsNoUnlockAndARefusedUnlockFailsTheDecryption) {
    plugin.generate("t", /*requireAuth=*/true);
    // Locked before encrypting, to show that sealing needs just the public key. The lookup count
    // confirms that no private key was even asked for.
    vault->setLocked(true);
    const QString ciphertext = plugin.encrypt("t", "abandon ability");
    EXPECT_EQ(vault->privateLookups(), 0) << "encryption reached for a private key";

    ::testing::internal::CaptureStdout();
    // A refused unlock is printed with its status and reported as a decryption error, not as
    // KEY_NOT_FOUND, so a caller can tell it from a missing key.
    const Outcome refused = decrypt("t", ciphertext);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Error getting private key: -25293\n");
    expectError(refused, "DECRYPTION_ERROR", "Decryption failed: the unlock was dismissed");

    // The same ciphertext opens once unlocked, so the refused attempt left the key in place.
    vault->setLocked(false);
    EXPECT_EQ(decrypt("t", ciphertext).value.toString(), "abandon ability");
}

// The expected bytes were made apart from this code, from the two DER keys below:
//   Z   = openssl pkeyutl -derive -inkey ephemeral.pem -peerkey recipient.pub.pem
//   K   = openssl kdf -keylen 16 -kdfopt digest:SHA256 -kdfopt hexkey:<Z>
//                     -kdfopt hexinfo:<ephemeral point> X963KDF
//   out = point || AESGCM(K).encrypt(16 zero bytes, plaintext, None)  (Python cryptography)
// Python's ECDH and X963KDF gave the same Z and K.
TEST(EciesKnownAnswer, FixedEphemeralKeyGivesTheExactBytes) {
    const EcKey recipient = EcKey::fromPrivateDer(QByteArray::fromHex(
        "308187020100301306072a8648ce3d020106082a8648ce3d030107046d306b0201010420bda4c5e974d78cc3"
        "8bc76b6134f9e9359b2c93e53a108cbedc5b8ce943be3aa2a14403420004d0c347ea3e9ab2ea082c4cadadbc"
        "21e804a220692b680d5be109d469e15ccc99f41070ce3c5b8e1c47fdca09d9d51997824aaea87e70bc92a657"
        "d7d6c0a2bb6c"));
    const EcKey ephemeral = EcKey::fromPrivateDer(QByteArray::fromHex(
        "308187020100301306072a8648ce3d020106082a8648ce3d030107046d306b020101042055300e94e5c0a3a0"
        "a9464c4fed47ebf25cf3036b4c3c9b642f75ee7a19c6e33da1440342000418bc025f76aef929589c7bc9c3ac"
        "4d23c0f9a76ff14babae0ceb53995227fe951a15077c74340f906eedc44fe76261517a0f1d18663049b5c4c7"
        "90f675af6527"));
    // Stops here if a key did not parse; otherwise the byte comparison would fail for a misleading
    // reason.
    ASSERT_FALSE(recipient.isNull());
    ASSERT_FALSE(ephemeral.isNull());
    const QByteArray plaintext("abandon ability able about above absent absorb abstract absurd "
                               "abuse access accident");
    const QByteArray expected = QByteArray::fromHex(
        "0418bc025f76aef929589c7bc9c3ac4d23c0f9a76ff14babae0ceb53995227fe951a15077c74340f906eedc4"
        "4fe76261517a0f1d18663049b5c4c790f675af6527a70ce450dcecf155b314068f3bff9f8df880fdbbf1e485"
        "fc303d11ba148f13cc14b852861b5ec6d54d44575cbabb22449473a88701364212e76ffd9787c7b44d7b88e0"
        "a0aef80cada458e3011b1a697e046b300ebffc9f09036eb6ebac886783c0ccd905");

    // The third argument replaces the fresh ephemeral key, which makes the output repeatable. The
    // other tests leave it out.
    const Ecies::Result sealed = Ecies::encrypt(recipient.publicKey(), plaintext, ephemeral);
    ASSERT_TRUE(sealed.ok) << sealed.error.toStdString();
    EXPECT_EQ(sealed.data.toHex(), expected.toHex());
    // Opens the fixed bytes and not the output just made, so an error shared by both directions
    // cannot cancel itself out.
    const Ecies::Result opened = Ecies::decrypt(recipient, expected);
    ASSERT_TRUE(opened.ok) << opened.error.toStdString();
    EXPECT_EQ(opened.data, plaintext);
}

TEST_F(KorrinPluginTest, DecryptedBytesThatAreNotUtf8ReplyNull) {
    plugin.generate("t");
    const EcKey publicKey = vault->findPublicKey("t").key;
    // Sealed directly because the plug-in's encrypt takes text, and 0xff and 0xfe never occur in
    // UTF-8.
    const Ecies::Result sealed = Ecies::encrypt(publicKey, QByteArray("\xff\xfe ok", 5));
    ASSERT_TRUE(sealed.ok);
    const Outcome outcome = decrypt("t", StrictBase64::encode(sealed.data));
    // The decryption itself worked, so the reply is a success without a value and not an error.
    EXPECT_EQ(outcome.kind, Outcome::Success);
    EXPECT_FALSE(outcome.value.isValid());
}

TEST_F(KorrinPluginTest, MissingKeysAreReportedAndPrinted) {
    ::testing::internal::CaptureStdout();
    const Outcome encrypted =
        plugin.call("encrypt", QVariantMap{{"keyTag", "none"}, {"plaintext", "x"}});
    // "AAAA" is valid Base64, so the call gets past the argument check. It decodes to three bytes,
    // far too short for a ciphertext, yet the error is the missing key: the lookup comes before
    // the length matters.
    const Outcome decrypted = decrypt("none", "AAAA");
    const std::string printed = ::testing::internal::GetCapturedStdout();
    expectError(encrypted, "KEY_NOT_FOUND", "Public key not found");
    expectError(decrypted, "KEY_NOT_FOUND", "Private key not found");
    // Both calls print the same line, although encrypt was looking for a public key.
    EXPECT_EQ(printed, "Error getting private key: -25300\nError getting private key: -25300\n");
}

TEST_F(KorrinPluginTest, KeysShareTagsUntilDeleteKeyPairRemovesThemAll) {
    plugin.generate("t");
    plugin.generate("t");
    plugin.generate("kept");
    // Generating again under a tag adds a key and does not replace the earlier one.
    EXPECT_EQ(vault->keyCount("t"), 2);

    EXPECT_EQ(plugin.call("deleteKeyPair", QVariantMap{{"keyTag", "t"}}).kind, Outcome::Success);
    EXPECT_EQ(vault->keyCount("t"), 0);
    EXPECT_EQ(vault->keyCount("kept"), 1);
    // Nothing left under the tag is still a success.
    const Outcome again = plugin.call("deleteKeyPair", QVariantMap{{"keyTag", "t"}});
    EXPECT_EQ(again.kind, Outcome::Success);
    // Success carries no value, so the reply does not tell whether anything was removed.
    EXPECT_FALSE(again.value.isValid());
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(plugin.call("encrypt", QVariantMap{{"keyTag", "t"}, {"plaintext", "x"}}).code,
              "KEY_NOT_FOUND");
    ::testing::internal::GetCapturedStdout();
}

TEST_F(KorrinPluginTest, PromptIsRecordedOnlyForKeysThatNeedPresence) {
    ::testing::internal::CaptureStdout();
    plugin.generate("guarded", /*requireAuth=*/true);
    plugin.generate("open", /*requireAuth=*/false);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(vault->authenticationPrompt("guarded"), "Unlock the key");
    // A key that needs no presence keeps no prompt.
    EXPECT_EQ(vault->authenticationPrompt("open"), "");
}

TEST_F(KorrinPluginTest, TemporaryKeyIsNotFoundLater) {
    ::testing::internal::CaptureStdout();
    // The pair is generated but not kept in the vault, so the later encryption finds nothing under
    // the tag.
    plugin.generate("temp", /*requireAuth=*/true, /*permanent=*/false);
    const Outcome encrypted =
        plugin.call("encrypt", QVariantMap{{"keyTag", "temp"}, {"plaintext", "x"}});
    const std::string printed = ::testing::internal::GetCapturedStdout();
    expectError(encrypted, "KEY_NOT_FOUND", "Public key not found");
    // The prompt has no stored key to attach to: a warning, not a failure.
    EXPECT_EQ(printed, "Warning: Could not set authentication context for key: -25300\n"
                       "Error getting private key: -25300\n");
}

TEST_F(KorrinPluginTest, SuccessfulWorkPrintsNothing) {
    ::testing::internal::CaptureStdout();
    // The capture spans key and item work, and the output must be empty. A debug line that showed
    // the phrase or the item's value would therefore fail the test.
    plugin.generate("t", true);
    const QString ciphertext = plugin.encrypt("t", "abandon ability");
    EXPECT_EQ(decrypt("t", ciphertext).value.toString(), "abandon ability");
    plugin.call("storeInKeychain", QVariantMap{{"key", "k"},
                                               {"value", "hidden"},
                                               {"serviceName", "s"},
                                               {"requireAuth", true},
                                               {"syncAcrossDevices", false}});
    plugin.call("readFromKeychain", QVariantMap{{"key", "k"}, {"serviceName", "s"}});
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST_F(KorrinPluginTest, ItemsStoreReplaceReadAndDelete) {
    const QVariantMap id{{"key", "account"}, {"serviceName", "service"}};
    // The extra entries are merged last and so override the defaults, as the second store below
    // does with syncAcrossDevices.
    auto storeValue = [&](const QString& value, const QVariantMap& extra = {}) {
        return plugin.call("storeInKeychain", merged(merged(id, {{"value", value},
                                                                 {"requireAuth", false},
                                                                 {"syncAcrossDevices", false}}),
                                                     extra));
    };

    // Absent items read and delete as null.
    for (const char* method : {"readFromKeychain", "deleteFromKeychain"}) {
        const Outcome outcome = plugin.call(method, id);
        EXPECT_EQ(outcome.kind, Outcome::Success) << method;
        EXPECT_FALSE(outcome.value.isValid()) << method;
    }

    EXPECT_EQ(storeValue("first").kind, Outcome::Success);
    EXPECT_EQ(storeValue("second \u00e9", {{"syncAcrossDevices", true}}).kind, Outcome::Success);
    // Key and service name identify an item. The second store changed the value and the sync flag,
    // yet it replaced the first item and did not add another.
    EXPECT_EQ(store->itemCount(), 1);
    EXPECT_EQ(plugin.call("readFromKeychain", id).value.toString(), "second \u00e9");
    // Same account, other service: another item.
    EXPECT_FALSE(
        plugin.call("readFromKeychain", QVariantMap{{"key", "account"}, {"serviceName", "other"}})
            .value.isValid());

    EXPECT_EQ(plugin.call("deleteFromKeychain", id).kind, Outcome::Success);
    EXPECT_FALSE(plugin.call("readFromKeychain", id).value.isValid());
}

TEST_F(KorrinPluginTest, ItemPromptDefaultsWhenMissingOrNotText) {
    // Three rounds: no prompt, a number, a text. Unlike generateKeyPair, which refuses a missing
    // authPrompt, storing an item accepts both odd cases.
    for (const QVariant& prompt : {QVariant(), QVariant(7), QVariant("Custom")}) {
        QVariantMap args{{"key", "k"},
                         {"value", "v"},
                         {"serviceName", "s"},
                         {"requireAuth", true},
                         {"syncAcrossDevices", false}};
        // The invalid QVariant stands for a missing entry, so it is left out of the map and not
        // sent as null.
        if (prompt.isValid()) args.insert("authPrompt", prompt);
        EXPECT_EQ(plugin.call("storeInKeychain", args).kind, Outcome::Success);
        // The number 7 must give the default text, not "7". Each round stores the same item again,
        // so the options read here are those of the latest call.
        EXPECT_EQ(store->options("k", "s").authPrompt, prompt.typeId() == QMetaType::QString
                                                           ? prompt.toString()
                                                           : "Authenticate to access this item");
    }
}

TEST_F(KorrinPluginTest, UnreadableItemIsAReadError) {
    // Planted in the store directly, since storeInKeychain takes only text. The byte 0xc3 opens a
    // two-byte sequence, but 0x28 cannot continue one. The item was found, so the error ends in 0
    // and not in a negative status as with an unavailable store.
    store->put("k", "s", QByteArray("\xc3\x28", 2));
    expectError(plugin.call("readFromKeychain", QVariantMap{{"key", "k"}, {"serviceName", "s"}}),
                "KEYCHAIN_READ_ERROR", "Failed to read from keychain: 0");
}

TEST_F(KorrinPluginTest, UnavailableBackendsGiveTheirErrorCodes) {
    vault->setAvailable(false);
    store->setAvailable(false);
    // An unavailable vault is a normal answer to this question: success with false, not an error.
    const Outcome available = plugin.call("isSecureEnclaveAvailable", QVariantList{"ignored"});
    EXPECT_EQ(available.kind, Outcome::Success);
    EXPECT_EQ(available.value, QVariant(false));

    // The arguments are complete here and in the calls below, so the errors come from the backends
    // and not from the argument check.
    const Outcome generated =
        plugin.call("generateKeyPair", QVariantMap{{"keyTag", "t"},
                                                   {"requireAuth", true},
                                                   {"authPrompt", "p"},
                                                   {"storeInKeychain", true}});
    EXPECT_EQ(generated.code, "KEY_GENERATION_ERROR");
    // Only the prefix is fixed for generation; the four errors below end in the exact status.
    EXPECT_TRUE(generated.message.startsWith("Failed to generate key: "));
    expectError(plugin.call("deleteKeyPair", QVariantMap{{"keyTag", "t"}}), "KEY_DELETE_ERROR",
                "Failed to delete key pair: -25291");

    const QVariantMap id{{"key", "k"}, {"serviceName", "s"}};
    const QVariantMap item =
        merged(id, {{"value", "v"}, {"requireAuth", false}, {"syncAcrossDevices", false}});
    expectError(plugin.call("storeInKeychain", item), "KEYCHAIN_STORE_ERROR",
                "Failed to store in keychain: -25291");
    expectError(plugin.call("readFromKeychain", id), "KEYCHAIN_READ_ERROR",
                "Failed to read from keychain: -25291");
    expectError(plugin.call("deleteFromKeychain", id), "KEYCHAIN_DELETE_ERROR",
                "Failed to delete from keychain: -25291");
}

TEST_F(KorrinPluginTest, AvailabilityIgnoresArguments) {
    // Nothing, a map and plain text all work here, whereas generateKeyPair refuses missing
    // arguments and a list.
    for (const QVariant& args : {QVariant(), QVariant(QVariantMap{{"x", 1}}), QVariant("text")}) {
        const Outcome outcome = plugin.call("isSecureEnclaveAvailable", args);
        EXPECT_EQ(outcome.kind, Outcome::Success);
        EXPECT_EQ(outcome.value, QVariant(true));
    }
}

} // namespace
