/*
 * Checks that a phrase leads to one fixed set of keys and addresses. WalletServer puts its results
 * into the shared CommonInfoHelper session, so the tests read them there after each call.
 * Derivation is reached through isLogin() on a loaded session, through addressWithMnemonic() and
 * through generateWallet().
 */
#include "common/common_info_helper.h"
#include "core_fixture.h"
#include "crypto/bip39.h"
#include "server/wallet_server.h"

#include "await_task.h"

namespace {

// A widely published BIP-39 test phrase, so its keys are no secret.
const QString abandon =
    "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";

class WalletServerTest : public CoreFixture {
protected:
    CommonInfoHelper& session = CommonInfoHelper::instance();
};

TEST_F(WalletServerTest, StoredSessionYieldsTheKeySetThroughIsLogin) {
    // The stored address is wrong on purpose: isLogin() must replace it with the derived one.
    store.values = {{CommonInfoHelper::operatorUuidKey, "7"},
                    {CommonInfoHelper::mainAddressKey, "tb1pstale"}};
    awaitTask(session.init());
    session.mnemonic = abandon; // as decrypted from the store
    EXPECT_TRUE(session.isLogin());
    // Fixed values on purpose. If a change to the derivation alters them, existing phrases lead to
    // different addresses.
    EXPECT_EQ(session.mainAddress,
              "tb1plp723sghgmvjax5akly3jqjwvcq7trlvpy22g25kchjk2s8raswqzf9hw7");
    EXPECT_EQ(session.mainPrivateKey, "cN0MVtUkfgUbXD2yDpk4URX2BDATGMOyMVNKDMlM7ElhmsWFHIPK");
    EXPECT_EQ(session.mainPublicKey,
              "02c4b528091ef2eb1e6d537981027c92c1f89f33743587adc8caecf38446fd6f93");
    EXPECT_EQ(session.depositAddress,
              "tb1p55qrt0dndewwmj3y94sdl4lkpy9am777atx0ncwnrzm0kdjz3ynqr0rmqq");
    EXPECT_EQ(session.depositPrivateKey, "cUnAjIQhkTkQODoCq9dG8BrGmOYKAtwgnfvLEy5Q6kLe1rPcttgH");
    EXPECT_EQ(session.withdrawAddress,
              "tb1p8l9zwv4dzg8hmj58el0mw2fnttjkc0zr5hey2ryufmk7uvxauc2sxfywwz");
    EXPECT_EQ(session.withdrawPrivateKey, "cW6skhqYdbuZBn5Thu8Tv5B6NkUCVqaX8hEi9op3z1Xwj7VnKExC");
}

TEST_F(WalletServerTest, ThePhraseCountsExactlyAsTyped) {
    WalletServer::instance().addressWithMnemonic(abandon);
    const QString reference = session.mainAddress;
    // A trailing line break, a capital letter and a doubled space each give another wallet, so the
    // phrase must not be trimmed or normalised on the way.
    for (const QString& variant : {abandon + "\n", QString(abandon).replace(0, 1, "A"),
                                   QString(abandon).replace(" about", "  about")}) {
        WalletServer::instance().addressWithMnemonic(variant);
        EXPECT_EQ(session.mnemonic, variant);
        EXPECT_NE(session.mainAddress, reference);
    }
    WalletServer::instance().addressWithMnemonic("not a phrase at all");
    EXPECT_TRUE(session.mainAddress.startsWith("tb1p")) << "any text yields keys";
}

TEST_F(WalletServerTest, GeneratedWalletIsTwelveListWordsWithItsKeySet) {
    awaitTask(WalletServer::instance().generateWallet());
    EXPECT_EQ(session.mnemonic.split(' ').size(), 12);
    EXPECT_TRUE(ombrix::crypto::isValidMnemonic(session.mnemonic.toStdString()));
    EXPECT_EQ(session.mainAddress.size(), 62);
    EXPECT_EQ(session.withdrawPrivateKey.size(), 52);
    // Copied first, because the next call overwrites the phrase in the session.
    const QString first = session.mnemonic;
    awaitTask(WalletServer::instance().generateWallet());
    EXPECT_NE(session.mnemonic, first);
}

} // namespace
