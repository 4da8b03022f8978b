/*
 * Saves an operator session whose phrase goes through the korrin channel to be encrypted, then
 * starts the session state afresh and looks at what can be read back. The item store and the key
 * vault outlive such a restart, while the session object is replaced. The phrase can be read again
 * only if the operator id, its key and the plug-in are all there; otherwise the user ends up
 * logged out.
 */
#include "common/common_info_helper.h"
#include "core_fixture.h"
#include "korrin_plugin.h"
#include "memory_item_store.h"
#include "memory_key_vault.h"
#include "platform/channel/binary_messenger.h"
#include "platform/channel/plugin_registrar.h"

#include "await_task.h"

namespace {

const QString phrase =
    "legal winner thank year wave sausage worth useful legal winner thank yellow";

// The session state against the plug-in on its memory backends, through the real channel.
class PhraseAtRest : public CoreFixture {
protected:
    void SetUp() override {
        CoreFixture::SetUp();
        KorrinPlugin::registerWith(&registrar, vault, std::make_shared<MemoryItemStore>());
    }
    void TearDown() override {
        // The messenger is shared by the whole process, so the handler is taken off before the
        // next test.
        BinaryMessenger::instance().setMessageHandler("korrin", nullptr);
        CoreFixture::TearDown();
    }
    // A new start of the application: a fresh session state over the same store and keys.
    CommonInfoHelper& restart() {
        // Assigns into the one shared object, so references taken earlier stay valid but now see
        // the new state.
        CommonInfoHelper::instance() = CommonInfoHelper();
        awaitTask(CommonInfoHelper::instance().init());
        return CommonInfoHelper::instance();
    }
    void saveSession() {
        CommonInfoHelper& session = CommonInfoHelper::instance();
        session.operatorUuid = "42";
        session.mnemonic = phrase;
        session.invitationCode = "ABC123";
        session.mainAddress = "tb1pmain";
        awaitTask(session.saveOperatorInfo());
        QCoreApplication::processEvents();
        // The phrase may reach the store after the awaited save has ended, so events are run until
        // its key appears. The 20 rounds of at most 50 ms end the wait when the write fails and
        // the key never comes.
        for (int i = 0; i < 20 && !store.values.contains(CommonInfoHelper::mnemonicKey); ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }

    std::shared_ptr<MemoryKeyVault> vault = std::make_shared<MemoryKeyVault>();
    PluginRegistrar registrar{&BinaryMessenger::instance(), "korrin"};
};

TEST_F(PhraseAtRest, SavedPhraseIsEncryptedAndReadBackAtTheNextStart) {
    saveSession();
    const QString stored = store.values.value(CommonInfoHelper::mnemonicKey);
    ASSERT_FALSE(stored.isEmpty());
    EXPECT_FALSE(stored.contains("legal")) << "only the ciphertext is stored";
    EXPECT_EQ(store.values.value(CommonInfoHelper::operatorUuidKey), "42");

    CommonInfoHelper& session = restart();
    EXPECT_EQ(session.mnemonic, phrase);
    EXPECT_TRUE(session.isLogin());
    EXPECT_TRUE(session.mainAddress.startsWith("tb1p"));
}

TEST_F(PhraseAtRest, UnreadablePhraseLeavesTheUserLoggedOut) {
    saveSession();
    // Another operator id points at a key tag that holds no key: decryption fails.
    store.values.insert(CommonInfoHelper::operatorUuidKey, "43");
    CommonInfoHelper& session = restart();
    EXPECT_EQ(session.mnemonic, QString());
    EXPECT_FALSE(session.isLogin());

    // No plug-in at all: the same.
    BinaryMessenger::instance().setMessageHandler("korrin", nullptr);
    // The right id is put back, so that only the absent plug-in can be the cause.
    store.values.insert(CommonInfoHelper::operatorUuidKey, "42");
    EXPECT_EQ(restart().mnemonic, QString());
}

TEST_F(PhraseAtRest, FailingStoreWriteStopsTheSaveSilently) {
    // Set before the save, and for the phrase's key alone.
    store.failOn("write", CommonInfoHelper::mnemonicKey);
    saveSession();
    EXPECT_TRUE(toasts.events.isEmpty());
    EXPECT_FALSE(store.values.contains(CommonInfoHelper::mnemonicKey));
    EXPECT_FALSE(restart().isLogin());
}

} // namespace
