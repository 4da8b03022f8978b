/*
 * Exercises the plug-in on the Secret Service backends against a live service, mostly by channel
 * calls through PluginHarness, with SecretServiceClient::find to count what was stored. Tests make
 * a new plug-in where they need proof that data came from the service and not from memory. A
 * locked collection and a missing bus each need a process of their own, so those tests start this
 * same executable as a child with a changed environment and judge it by exit code and output. The
 * DISABLED_ prefix keeps the child tests out of a normal run.
 */
#include "korrin/korrin.h"

#include "keychain_status.h"
#include "plugin_harness.h"
#include "secret_service_client.h"
#include "secret_service_item_store.h"
#include "secret_service_key_vault.h"
#include "wait_for_task.h"

#include "platform/channel/plugin_registry.h"

#include <QCoreApplication>
#include <QProcess>
#include <QUuid>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <libsecret/secret.h>

namespace {

// The tests leave keys behind, so a random tag keeps counts and lookups free of what another test
// or an earlier run stored.
QString uniqueTag() {
    return QStringLiteral("com.ombrix.test.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// A fresh plug-in on the Secret Service backends, as a new process would make it.
std::unique_ptr<PluginHarness> freshPlugin() {
    return std::make_unique<PluginHarness>(std::make_shared<SecretServiceKeyVault>(),
                                           std::make_shared<SecretServiceItemStore>());
}

// A failed ASSERT in SetUp makes GoogleTest skip the test body, so without a service a test gives
// this one hint rather than a string of failures. The child tests use plain TEST, as the one
// without a bus could never get past this check.
class KorrinSecretServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SecretServiceClient::isAvailable())
            << "run under tests/run-with-secret-service";
    }
};

TEST_F(KorrinSecretServiceTest, KeyPersistsAcrossPluginInstances) {
    const QString tag = uniqueTag();
    QString ciphertext;
    {
        // The block destroys the first plug-in before the second exists; only the tag and the
        // ciphertext outlive it.
        auto first = freshPlugin();
        EXPECT_EQ(first->call("isSecureEnclaveAvailable").value, QVariant(true));
        first->generate(tag, /*requireAuth=*/true);
        ciphertext = first->encrypt(tag, "abandon ability able");
    }
    auto second = freshPlugin();
    const Outcome opened =
        second->call("decrypt", QVariantMap{{"keyTag", tag}, {"ciphertext", ciphertext}});
    EXPECT_EQ(opened.kind, Outcome::Success);
    EXPECT_EQ(opened.value.toString(), "abandon ability able");
}

// A phrase saved again after a logout adds a key under the same tag, and the service
// returns the keys in no promised order.
TEST_F(KorrinSecretServiceTest, EveryPhraseDecryptsWhateverTheNumberOfKeysUnderItsTag) {
    for (const int keys : {2, 3}) {
        const QString tag = uniqueTag();
        QStringList sealed;
        for (int i = 0; i < keys; ++i) {
            auto plugin = freshPlugin();
            plugin->generate(tag, /*requireAuth=*/true);
            sealed << plugin->encrypt(tag, QStringLiteral("phrase %1").arg(i));
        }
        // Generating must add a key, not replace one. With keys at 3, the tag ends up with three
        // keys and sealed holds phrases 0 to 2; a decrypt that tried just one key would fail for a
        // phrase sealed under another. ASSERT, because with a smaller count the loop below would
        // prove nothing.
        ASSERT_EQ(
            SecretServiceClient::find(SecretServiceClient::Kind::Key, {{"tag", tag}}, false).count,
            keys);
        auto reader = freshPlugin();
        for (int i = 0; i < keys; ++i) {
            const Outcome opened =
                reader->call("decrypt", QVariantMap{{"keyTag", tag}, {"ciphertext", sealed.at(i)}});
            EXPECT_EQ(opened.kind, Outcome::Success)
                << keys << " keys, phrase " << i << ": " << opened.message.toStdString();
            EXPECT_EQ(opened.value.toString(), QStringLiteral("phrase %1").arg(i));
        }
    }
}

// Locks the default collection; without a display no prompter can ever unlock it again.
bool lockDefaultCollection() {
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    if (!service) return false;
    SecretCollection* collection = secret_collection_for_alias_sync(
        service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    bool locked = false;
    if (collection) {
        // g_list_free releases the list cells alone, so the collection needs its own unref. The
        // lock call returns how many objects it locked, so 0 gives false.
        GList* objects = g_list_append(nullptr, collection);
        locked = secret_service_lock_sync(service, objects, nullptr, nullptr, &error) > 0;
        g_list_free(objects);
        g_object_unref(collection);
    }
    if (error) g_error_free(error);
    g_object_unref(service);
    return locked;
}

// The collection stays locked for good once locked, so the test runs in a process with a
// Secret Service of its own (see below).
TEST_F(KorrinSecretServiceTest, LockedCollectionStillEncryptsAndARefusedUnlockIsADecryptionError) {
    if (qEnvironmentVariableIsSet("KORRIN_TEST_LOCKED")) GTEST_SKIP() << "already the child";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KORRIN_TEST_LOCKED", "1");
    env.remove("OMBRIX_SECRET_SERVICE_SESSION"); // a new session, not this one
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    QProcess child;
    child.setProcessEnvironment(env);
    // The launcher gets this executable's path and flags to run. The filter picks the child test
    // by suite name, and the second flag is needed because the DISABLED_ prefix would otherwise
    // keep it from running.
    child.start(QStringLiteral(KORRIN_SECRET_LAUNCHER),
                {QCoreApplication::applicationFilePath(), "--gtest_filter=KorrinLockedChild.*",
                 "--gtest_also_run_disabled_tests"});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QByteArray output = child.readAllStandardOutput();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // Exit code 0 is not enough: GoogleTest also ends with 0 when the test was skipped. The
    // summary line shows that one test did run and pass.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

TEST_F(KorrinSecretServiceTest, TemporaryKeyIsNotFoundLater) {
    const QString tag = uniqueTag();
    auto plugin = freshPlugin();
    ::testing::internal::CaptureStdout();
    plugin->generate(tag, /*requireAuth=*/false, /*permanent=*/false);
    // Sent through call, since the encrypt shorthand would fail the test on the error expected
    // here. The plug-in that made the key is the one asked, so it must not keep a temporary key
    // for later use either.
    const Outcome outcome =
        plugin->call("encrypt", QVariantMap{{"keyTag", tag}, {"plaintext", "x"}});
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Error getting private key: -25300\n");
    EXPECT_EQ(outcome.code, "KEY_NOT_FOUND");
    EXPECT_EQ(outcome.message, "Public key not found");
}

TEST_F(KorrinSecretServiceTest, DeleteKeyPairRemovesEveryKeyUnderTheTag) {
    const QString tag = uniqueTag();
    const QString other = uniqueTag();
    auto plugin = freshPlugin();
    plugin->generate(tag);
    plugin->generate(tag);
    plugin->generate(other);
    EXPECT_EQ(
        SecretServiceClient::find(SecretServiceClient::Kind::Key, {{"tag", tag}}, false).count, 2);

    EXPECT_EQ(plugin->call("deleteKeyPair", QVariantMap{{"keyTag", tag}}).kind, Outcome::Success);
    EXPECT_EQ(
        SecretServiceClient::find(SecretServiceClient::Kind::Key, {{"tag", tag}}, false).status,
        KeychainStatus::ItemNotFound);
    // Deleting a tag with no keys left succeeds too, so callers need not check first.
    EXPECT_EQ(plugin->call("deleteKeyPair", QVariantMap{{"keyTag", tag}}).kind, Outcome::Success);
    // The other tag's key is untouched.
    const QString ciphertext = plugin->encrypt(other, "still here");
    EXPECT_EQ(plugin->call("decrypt", QVariantMap{{"keyTag", other}, {"ciphertext", ciphertext}})
                  .value.toString(),
              "still here");
}

TEST_F(KorrinSecretServiceTest, ItemsRoundTripAndStayApartFromKeys) {
    auto plugin = freshPlugin();
    const QString account = uniqueTag();
    const QVariantMap id{{"key", account}, {"serviceName", "ombrix.test"}};
    auto store = [&](const QString& value) {
        QVariantMap args = id;
        args.insert("value", value);
        args.insert("requireAuth", true);
        args.insert("syncAcrossDevices", false);
        return plugin->call("storeInKeychain", args);
    };

    EXPECT_FALSE(plugin->call("readFromKeychain", id).value.isValid());
    EXPECT_EQ(store("first").kind, Outcome::Success);
    EXPECT_EQ(store("second \u00e9").kind, Outcome::Success);
    EXPECT_EQ(freshPlugin()->call("readFromKeychain", id).value.toString(), "second \u00e9");
    // Storing under the same account and service replaces the value, so two stores leave one item,
    // whereas generating twice under a tag leaves two keys.
    EXPECT_EQ(SecretServiceClient::find(SecretServiceClient::Kind::Item,
                                        {{"account", account}, {"service", "ombrix.test"}}, false)
                  .count,
              1);
    // An item is never taken for a key, even under a matching name.
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(plugin->call("encrypt", QVariantMap{{"keyTag", account}, {"plaintext", "x"}}).code,
              "KEY_NOT_FOUND");
    ::testing::internal::GetCapturedStdout();

    EXPECT_EQ(plugin->call("deleteFromKeychain", id).kind, Outcome::Success);
    EXPECT_FALSE(plugin->call("readFromKeychain", id).value.isValid());
    EXPECT_EQ(plugin->call("deleteFromKeychain", id).kind, Outcome::Success);
}

TEST_F(KorrinSecretServiceTest, LoadedLibraryServesTheKorrinClient) {
    // Korrin's functions are given no messenger or plug-in here, so the library has to be loaded
    // under the channel name before the first of them is called.
    ASSERT_TRUE(PluginRegistry::instance().loadPlugin(KORRIN_LIBRARY_PATH, "korrin"));
    const QString tag = uniqueTag();
    EXPECT_TRUE(waitForTask(Korrin::isSecureEnclaveAvailable()));
    waitForTask(Korrin::generateKeyPair(tag));
    const QString phrase = QStringLiteral("abandon ability able about above absent absorb "
                                          "abstract absurd abuse access accident");
    const QString ciphertext = waitForTask(Korrin::encrypt(tag, phrase));
    // Mind the order: decrypt takes the ciphertext first and the tag second, while encrypt takes
    // the tag first. Both are strings, so a swap would compile.
    EXPECT_EQ(waitForTask(Korrin::decrypt(ciphertext, tag)), phrase);
    // Keys the library made are in the Secret Service, where a fresh plug-in finds them.
    EXPECT_EQ(freshPlugin()
                  ->call("decrypt", QVariantMap{{"keyTag", tag}, {"ciphertext", ciphertext}})
                  .value.toString(),
              phrase);
}

// Without a session bus the plug-in must answer, not hang or crash. It needs a process
// whose D-Bus connection never existed, so the test runs itself once more.
TEST_F(KorrinSecretServiceTest, WithoutASessionBusEverythingFailsCleanly) {
    if (qEnvironmentVariableIsSet("KORRIN_TEST_NO_BUS")) GTEST_SKIP() << "already the child";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KORRIN_TEST_NO_BUS", "1");
    // The address is set to a socket that does not exist, not removed, because with the variable
    // unset GLib looks for a bus in other places and could find the real one.
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/korrin-test-bus");
    env.remove("DISPLAY");
    QProcess child;
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=KorrinNoBusChild.*", "--gtest_also_run_disabled_tests"});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QByteArray output = child.readAllStandardOutput();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

// Runs only as the child of the test above.
TEST(KorrinNoBusChild, DISABLED_UnavailableSecretServiceGivesFailureReplies) {
    // Makes a run by hand with disabled tests switched on stop here, before the calls below reach
    // a real service.
    ASSERT_TRUE(qEnvironmentVariableIsSet("KORRIN_TEST_NO_BUS"));
    auto plugin = freshPlugin();
    EXPECT_EQ(plugin->call("isSecureEnclaveAvailable").value, QVariant(false));
    const Outcome generated =
        plugin->call("generateKeyPair", QVariantMap{{"keyTag", "t"},
                                                    {"requireAuth", true},
                                                    {"authPrompt", "p"},
                                                    {"storeInKeychain", true}});
    EXPECT_EQ(generated.code, "KEY_GENERATION_ERROR");
    EXPECT_TRUE(generated.message.startsWith("Failed to generate key: "));
    const Outcome read =
        plugin->call("readFromKeychain", QVariantMap{{"key", "k"}, {"serviceName", "s"}});
    // An unreachable service must come back as an error, not as the invalid value that stands for
    // an absent item, or a caller could take a stored secret for a missing one.
    EXPECT_EQ(read.code, "KEYCHAIN_READ_ERROR");
    EXPECT_EQ(read.message, "Failed to read from keychain: -25291");
}

// Runs only as the child of the test above.
TEST(KorrinLockedChild, DISABLED_EncryptWithoutUnlockDecryptRefused) {
    ASSERT_TRUE(qEnvironmentVariableIsSet("KORRIN_TEST_LOCKED"));
    const QString tag = uniqueTag();
    auto plugin = freshPlugin();
    plugin->generate(tag, /*requireAuth=*/true);
    // The key is made while the collection is open, and the lock comes before encrypt so that
    // encrypt meets a locked collection. ASSERT, because without the lock the decrypt would have
    // no reason to be refused.
    ASSERT_TRUE(lockDefaultCollection());

    // Encryption reads the public key alone: it works and asks nobody.
    const QString ciphertext = plugin->encrypt(tag, "abandon ability");
    ::testing::internal::CaptureStdout();
    const Outcome refused =
        plugin->call("decrypt", QVariantMap{{"keyTag", tag}, {"ciphertext", ciphertext}});
    // Capturing ends before the expectations, since GoogleTest prints failures to standard output
    // and they would otherwise land in the captured text.
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(refused.code, "DECRYPTION_ERROR") << refused.message.toStdString();
    EXPECT_TRUE(refused.message.startsWith("Decryption failed: ")) << refused.message.toStdString();
    EXPECT_EQ(printed, "Error getting private key: -25293\n");
}

} // namespace
