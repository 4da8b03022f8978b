/*
 * Drives the Korrin calls over the process-wide messenger and checks both directions: what a call
 * sends, and how a reply comes back as a value or an exception. The first tests run the real
 * plug-in on in-memory backends; the others use no handler, a scripted one or a raw one on the
 * same channel. Because the messenger is shared, whoever sets a handler has to clear it before the
 * next test, and the test without a plug-in asserts this before it starts.
 */
#include "korrin/korrin.h"

#include "ecies.h"
#include "korrin_plugin.h"
#include "memory_item_store.h"
#include "memory_key_vault.h"
#include "strict_base64.h"
#include "wait_for_task.h"

#include "platform/channel/method_channel.h"
#include "platform/channel/method_codec.h"

#include <QVariantMap>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Has to equal the channel name Korrin sends on, or its calls would find no handler.
const QString kChannel = QStringLiteral("korrin");

// The real plug-in on memory backends, on the process-wide messenger Korrin uses.
class KorrinClientTest : public ::testing::Test {
protected:
    void SetUp() override { KorrinPlugin::registerWith(&registrar, vault, store); }
    // An empty handler unregisters the channel. Otherwise this plug-in would stay on the shared
    // messenger and KorrinWithoutPluginTest would find it there.
    void TearDown() override { BinaryMessenger::instance().setMessageHandler(kChannel, {}); }

    PluginRegistrar registrar{&BinaryMessenger::instance(), kChannel};
    // The plug-in is given these same objects, so a test can look straight at what a call stored.
    std::shared_ptr<MemoryKeyVault> vault = std::make_shared<MemoryKeyVault>();
    std::shared_ptr<MemoryItemStore> store = std::make_shared<MemoryItemStore>();
};

TEST_F(KorrinClientTest, GeneratesAGuardedPermanentKeyAndRoundTrips) {
    EXPECT_TRUE(waitForTask(Korrin::isSecureEnclaveAvailable()));
    waitForTask(Korrin::generateKeyPair("tag"));
    EXPECT_EQ(vault->keyCount("tag"), 1);
    // The caller passes only a tag, so this text is supplied by Korrin itself.
    EXPECT_EQ(vault->authenticationPrompt("tag"), "Authenticate to access encryption keys");

    const QString phrase = "abandon ability able about above absent absorb abstract absurd "
                           "abuse access accident";
    const QString ciphertext = waitForTask(Korrin::encrypt("tag", phrase));
    EXPECT_TRUE(StrictBase64::decode(ciphertext).has_value());
    EXPECT_EQ(waitForTask(Korrin::decrypt(ciphertext, "tag")), phrase);
}

TEST_F(KorrinClientTest, PluginErrorsArriveAsPlatformExceptions) {
    try {
        waitForTask(Korrin::encrypt("missing", "x"));
        // Reached only when nothing was thrown; without it the checks in the catch block would be
        // skipped silently.
        ADD_FAILURE() << "expected PlatformException";
    } catch (const PlatformException& e) {
        EXPECT_EQ(e.code, "KEY_NOT_FOUND");
        EXPECT_EQ(e.message, "Public key not found");
        EXPECT_FALSE(e.details.isValid());
    }
    // With a key under the tag, a missing key cannot be the cause, so the error must come from the
    // malformed ciphertext.
    waitForTask(Korrin::generateKeyPair("tag"));
    try {
        waitForTask(Korrin::decrypt("not base64!", "tag"));
        ADD_FAILURE() << "expected PlatformException";
    } catch (const PlatformException& e) {
        EXPECT_EQ(e.code, "INVALID_ARGUMENTS");
    }
}

TEST_F(KorrinClientTest, NonUtf8PlaintextIsATypeError) {
    waitForTask(Korrin::generateKeyPair("tag"));
    // Sealed with Ecies directly, because Korrin::encrypt takes text and no text encodes to a lone
    // 0xff byte. The plug-in answers such a decryption with null, which Korrin turns into the type
    // error.
    const Ecies::Result sealed =
        Ecies::encrypt(vault->findPublicKey("tag").key, QByteArray("\xff", 1));
    ASSERT_TRUE(sealed.ok);
    EXPECT_THROW(waitForTask(Korrin::decrypt(StrictBase64::encode(sealed.data), "tag")),
                 KorrinTypeError);
}

TEST(KorrinWithoutPluginTest, EveryOperationFailsAsMissingPlugin) {
    ASSERT_FALSE(BinaryMessenger::instance().hasMessageHandler(kChannel));
    EXPECT_THROW(waitForTask(Korrin::isSecureEnclaveAvailable()), MissingPluginException);
    EXPECT_THROW(waitForTask(Korrin::generateKeyPair("t")), MissingPluginException);
    EXPECT_THROW(waitForTask(Korrin::encrypt("t", "p")), MissingPluginException);
    EXPECT_THROW(waitForTask(Korrin::decrypt("c", "t")), MissingPluginException);
}

// A stand-in plug-in that records each call and answers with a scripted reply.
class ScriptedPlugin {
public:
    using Script = std::function<void(MethodResult&)>;
    explicit ScriptedPlugin(Script script) {
        // The channel object is a temporary; the handler stays in the messenger. It captures this,
        // so it must be cleared in the destructor before the object goes away.
        MethodChannel(&BinaryMessenger::instance(), kChannel)
            .setMethodCallHandler([this, script](const MethodCall& call, MethodResult& result) {
                calls.append(call);
                script(result);
            });
    }
    ~ScriptedPlugin() { BinaryMessenger::instance().setMessageHandler(kChannel, {}); }
    QList<MethodCall> calls;
};

TEST(KorrinClientCallsTest, SendsTheFixedMethodsAndArguments) {
    ScriptedPlugin plugin([](MethodResult& result) { result.success("text"); });
    // "text" suits encrypt and decrypt but is no boolean, so this call throws. It was still sent
    // and recorded, hence four calls below.
    EXPECT_THROW(waitForTask(Korrin::isSecureEnclaveAvailable()), KorrinTypeError);
    waitForTask(Korrin::generateKeyPair("tag"));
    waitForTask(Korrin::encrypt("tag", "plain"));
    waitForTask(Korrin::decrypt("cipher", "tag"));

    ASSERT_EQ(plugin.calls.size(), 4);
    EXPECT_EQ(plugin.calls[0].method, "isSecureEnclaveAvailable");
    EXPECT_FALSE(plugin.calls[0].arguments.isValid());
    EXPECT_EQ(plugin.calls[1].method, "generateKeyPair");
    EXPECT_EQ(plugin.calls[1].arguments.toMap(),
              (QVariantMap{{"keyTag", "tag"},
                           {"requireAuth", true},
                           {"authPrompt", "Authenticate to access encryption keys"},
                           {"storeInKeychain", true}}));
    EXPECT_EQ(plugin.calls[2].method, "encrypt");
    EXPECT_EQ(plugin.calls[2].arguments.toMap(),
              (QVariantMap{{"keyTag", "tag"}, {"plaintext", "plain"}}));
    EXPECT_EQ(plugin.calls[3].method, "decrypt");
    EXPECT_EQ(plugin.calls[3].arguments.toMap(),
              (QVariantMap{{"keyTag", "tag"}, {"ciphertext", "cipher"}}));
}

// The entries travel in the order the plug-in's callers list them: keyTag first.
TEST(KorrinClientCallsTest, WritesEachCallsEntriesInTheirListedOrder) {
    // Raw messages are kept because a decoded QVariantMap sorts its keys and would hide the order.
    // Sorted, authPrompt would come before keyTag, and so would ciphertext.
    QList<QByteArray> messages;
    BinaryMessenger::instance().setMessageHandler(
        kChannel, [&messages](const QByteArray& message, const BinaryMessenger::Reply& reply) {
            messages.append(message);
            reply(MethodCodec::encodeSuccessEnvelope(QStringLiteral("text")));
        });
    waitForTask(Korrin::generateKeyPair("tag"));
    waitForTask(Korrin::encrypt("tag", "plain"));
    waitForTask(Korrin::decrypt("cipher", "tag"));
    BinaryMessenger::instance().setMessageHandler(kChannel, {});

    const QList<QByteArrayList> orders{
        {"keyTag", "requireAuth", "authPrompt", "storeInKeychain"},
        {"keyTag", "plaintext"},
        {"keyTag", "ciphertext"},
    };
    ASSERT_EQ(messages.size(), orders.size());
    for (qsizetype i = 0; i < messages.size(); ++i) {
        // Starts at -1 so that a missing first key also fails: indexOf gives -1, which is not
        // greater than -1.
        qsizetype at = -1;
        for (const QByteArray& key : orders[i]) {
            const qsizetype next = messages[i].indexOf(key);
            EXPECT_GT(next, at) << key.constData() << " out of its place in call " << i;
            at = next;
        }
    }
}

TEST(KorrinClientCallsTest, SuccessValuesOfTheWrongTypeAreTypeErrors) {
    struct Case {
        const char* name;
        QVariant reply;
        bool availabilityFails;
        bool textFails;
    };
    // Values are not converted: the number 1 is no boolean and bytes are no text. Only the boolean
    // passes the availability call, and only the text passes encrypt and decrypt.
    const Case cases[] = {
        {"null", QVariant(), true, true}, {"boolean", true, false, true},
        {"number", 1, true, true},        {"bytes", QByteArray("x"), true, true},
        {"text", "x", true, false},
    };
    for (const Case& c : cases) {
        ScriptedPlugin plugin([&c](MethodResult& result) { result.success(c.reply); });
        // True only for a KorrinTypeError; another exception type escapes and fails the test.
        auto fails = [](auto task) {
            try {
                waitForTask(std::move(task));
                return false;
            } catch (const KorrinTypeError& e) {
                EXPECT_STRNE(e.what(), "");
                return true;
            }
        };
        EXPECT_EQ(fails(Korrin::isSecureEnclaveAvailable()), c.availabilityFails) << c.name;
        EXPECT_EQ(fails(Korrin::encrypt("t", "p")), c.textFails) << c.name;
        EXPECT_EQ(fails(Korrin::decrypt("c", "t")), c.textFails) << c.name;
        // generateKeyPair takes whatever success value comes.
        EXPECT_NO_THROW(waitForTask(Korrin::generateKeyPair("t"))) << c.name;
    }
}

} // namespace
