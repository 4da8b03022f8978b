/*
 * Follows the one shared session through its life: loading from the secure store, the login check,
 * saving, and logout with its deletions and daemon kill. The fixture's store logs each access in
 * order, can fail on a chosen key and can hold removals back. Logout is asynchronous, so several
 * tests stop it midway with setHoldRemovals() and then alternate releaseHeld() with the event loop
 * until it is through. The remaining tests cover wiping of secret text, shortened addresses and
 * the text form of enums.
 */
#include "common/common_info_helper.h"
#include "common/secret_text.h"
#include "core_fixture.h"
#include "server/wallet_server.h"

#include "await_task.h"
#include "log_capture.h"

#include <QCoreApplication>

namespace {

using Session = CommonInfoHelper;

class SessionStateTest : public CoreFixture {
protected:
    Session& session = Session::instance();
    // Listed in the order init() reads them, which the first test compares with the store's log.
    // Logout deletes in another order, with the invitation code last, so its test spells out a
    // list of its own.
    const QStringList keys{Session::operatorUuidKey,    Session::invitationCodeKey,
                           Session::mainAddressKey,     Session::depositAddressKey,
                           Session::withdrawAddressKey, Session::mnemonicKey};
};

TEST_F(SessionStateTest, InitOnEmptyStoreLeavesEveryTextEmptyAndIsNotLoggedIn) {
    awaitTask(session.init());
    // A null and an empty QString compare equal, so either passes here.
    for (const QString* field :
         {&session.operatorUuid, &session.invitationCode, &session.mainAddress,
          &session.depositAddress, &session.withdrawAddress, &session.encryptedMnemonic,
          &session.mnemonic})
        EXPECT_EQ(*field, QString());
    QStringList reads;
    for (const QString& key : keys)
        reads << "read:" + key;
    // Comparing the whole log also proves that init() writes nothing and reads no key twice.
    EXPECT_EQ(store.log, reads);
    EXPECT_FALSE(session.isLogin());
    EXPECT_EQ(session.mainPrivateKey, QString()) << "no derivation without a session";
    EXPECT_EQ(session.bridgeMinPegin, 100000);
    EXPECT_EQ(session.bridgeMaxPegin, 100000000);
    EXPECT_EQ(session.runStatus, OPERATOR_RUN_STATUE::OPERATOR_NON);
}

// The deposit address is fourth in reading order. The three fields before it keep their values
// when init() throws, and the phrase, which comes last, is not asked for.
TEST_F(SessionStateTest, InitReadsStoredFieldsAndStopsAtAFailingRead) {
    store.values = {{Session::operatorUuidKey, "7"},
                    {Session::invitationCodeKey, "ABC123"},
                    {Session::mainAddressKey, "tb1pmain"}};
    store.failOn("read", Session::depositAddressKey);
    EXPECT_THROW(awaitTask(session.init()), SecureStoreError);
    EXPECT_EQ(session.operatorUuid, "7");
    EXPECT_EQ(session.invitationCode, "ABC123");
    EXPECT_EQ(session.mainAddress, "tb1pmain");
    EXPECT_FALSE(store.log.contains("read:" + Session::mnemonicKey));
    EXPECT_EQ(store.values.size(), 3) << "a failed start loses nothing";
}

// An operator id alone does not make a login; isLogin() needs the phrase as well.
TEST_F(SessionStateTest, StoredIdentityWithoutPhraseIsNotLoggedIn) {
    store.values = {{Session::operatorUuidKey, "7"}};
    awaitTask(session.init());
    EXPECT_EQ(session.mnemonic, QString());
    EXPECT_FALSE(session.isLogin());
}

TEST_F(SessionStateTest, SaveOperatorInfoWritesTheFourEntriesInOrder) {
    session.mainAddress = "m";
    session.depositAddress = "d";
    session.withdrawAddress = "w";
    session.invitationCode = "CODE42";
    awaitTask(session.saveOperatorInfo());
    // Only the first four log entries are compared. Neither the operator id nor the phrase is
    // among them.
    EXPECT_EQ(store.log.mid(0, 4), (QStringList{"write:" + Session::mainAddressKey,
                                                "write:" + Session::depositAddressKey,
                                                "write:" + Session::withdrawAddressKey,
                                                "write:" + Session::invitationCodeKey}));
    EXPECT_EQ(store.values.value(Session::invitationCodeKey), "CODE42");
}

TEST_F(SessionStateTest, LogoutClearsAtOnceThenDeletesInOrderStopsAndKills) {
    for (const QString& key : keys)
        store.values.insert(key, "x");
    session.operatorUuid = "7";
    session.mainAddress = session.depositAddress = session.withdrawAddress = "addr";
    session.stakeTxId = session.invitationCode = "v";
    session.encryptedMnemonic = "sealed";
    session.mnemonic =
        "legal winner thank year wave sausage worth useful legal winner thank yellow";
    // Fills the address and key fields from the phrase, so that finding the keys empty after
    // logout means something.
    WalletServer::instance().addressWithMnemonic(session.mnemonic);
    // A copy by value, kept to compare with the keys derived again at the end. Its strings must
    // survive the clearing of the session.
    const CommonInfoHelper derived = session;
    session.runStatus = OPERATOR_RUN_STATUE::OPERATOR_RUN;
    store.setHoldRemovals(true); // holds the logout at its first await

    // The call runs up to its first held removal before it returns. By then memory must be
    // cleared, while the logged-out flag and the daemon kill still wait for the deletions.
    auto task = session.logout();
    for (const QString* field :
         {&session.operatorUuid, &session.mainAddress, &session.depositAddress,
          &session.withdrawAddress, &session.mnemonic, &session.stakeTxId, &session.invitationCode,
          &session.mainPublicKey, &session.mainPrivateKey, &session.depositPrivateKey,
          &session.withdrawPrivateKey, &session.encryptedMnemonic})
        EXPECT_EQ(*field, QString());
    EXPECT_EQ(session.runStatus, OPERATOR_RUN_STATUE::OPERATOR_NON);
    EXPECT_FALSE(session.isLoggedOut);
    EXPECT_TRUE(processes.calls().empty());

    // Each release lets a held removal finish, and the event loop then lets the logout go on to
    // ask for the next one. Without processEvents() nothing new would be held and the loop could
    // end early.
    while (store.releaseHeld())
        QCoreApplication::processEvents();
    awaitTask(std::move(task));
    EXPECT_EQ(store.log,
              (QStringList{
                  "remove:" + Session::operatorUuidKey, "remove:" + Session::mainAddressKey,
                  "remove:" + Session::depositAddressKey, "remove:" + Session::withdrawAddressKey,
                  "remove:" + Session::mnemonicKey, "remove:" + Session::invitationCodeKey}));
    EXPECT_TRUE(store.values.isEmpty());
    EXPECT_TRUE(session.isLoggedOut);
    // One more turn of the event loop, so the test does not depend on the kill having started by
    // the time the logout task ends.
    QCoreApplication::processEvents();
    EXPECT_EQ(processes.callTexts(), QStringList{daemonKillCommand()});

    // A later login derives the keys again from the stored phrase.
    session.operatorUuid = "7";
    session.mnemonic = derived.mnemonic;
    // isLogin() is what derives the keys here, so it has to come before the comparisons, and they
    // mean nothing if it fails.
    ASSERT_TRUE(session.isLogin());
    EXPECT_EQ(session.mainPrivateKey, derived.mainPrivateKey);
    EXPECT_EQ(session.depositPrivateKey, derived.depositPrivateKey);
    EXPECT_EQ(session.withdrawPrivateKey, derived.withdrawPrivateKey);
    EXPECT_EQ(session.mainPublicKey, derived.mainPublicKey);
}

TEST(SecretTextTest, OverwritesOnlyABufferItHoldsAlone) {
    QString alone = QStringLiteral("cN5GQhDqiiGnCK4kAte1RHX7JKRAXSBuKTMNECzS9FzqfdADTFYN");
    // A QStringLiteral points at static data. detach() gives the string a heap buffer of its own,
    // which may be written to.
    alone.detach();
    const QChar* buffer = alone.constData();
    SecretText::overwrite(alone);
    EXPECT_EQ(alone.constData(), buffer) << "overwritten in place, not copied";
    // overwrite() keeps the length and leaves 52 null characters; wipe(), used below, also empties
    // the string.
    EXPECT_EQ(alone, QString(52, QChar(0)));

    QString shared = QStringLiteral("cVbZ8ovhye9AoAHFsqobCf7LxbXDAECy9Kb8TZdfsDYMZGBUyCnm");
    shared.detach();
    // Copying a QString shares its buffer. Writing zeros into it now would destroy the copy too,
    // so wipe() may only let go of it.
    const QString copy = shared;
    SecretText::wipe(shared);
    EXPECT_TRUE(shared.isEmpty());
    EXPECT_EQ(copy, QStringLiteral("cVbZ8ovhye9AoAHFsqobCf7LxbXDAECy9Kb8TZdfsDYMZGBUyCnm"))
        << "another copy's characters are that copy's own";
}

// The failing keys are the first and the fifth in deletion order, so the test shows that neither
// an early nor a late failure stops the rest. Failures reach the log and are not thrown out of
// logout().
TEST_F(SessionStateTest, FailedDeletionsStillStopEverythingAndSayWhatFailed) {
    for (const QString& key : keys)
        store.values.insert(key, "x");
    store.failOn("remove", Session::operatorUuidKey);
    store.failOn("remove", Session::mnemonicKey);
    LogCapture log;
    awaitTask(session.logout());
    QCoreApplication::processEvents();

    EXPECT_EQ(store.values.keys(), (QStringList{Session::mnemonicKey, Session::operatorUuidKey}))
        << "every other entry is still deleted";
    EXPECT_TRUE(session.isLoggedOut);
    EXPECT_EQ(processes.callTexts(), QStringList{daemonKillCommand()});
    for (const QString& key : {Session::operatorUuidKey, Session::mnemonicKey})
        EXPECT_TRUE(log.text().contains("logout: could not delete " + key)) << key.toStdString();
}

TEST_F(SessionStateTest, LoginScreenDuringLogoutLeavesTheFlagClearedAfterwards) {
    // The store answers later, so the login screen opens while the logout still runs.
    store.setHoldRemovals(true);
    auto task = session.logout();
    // Clearing the flag must outlast the running logout, which would otherwise set it on finishing
    // and mark a visible login screen as logged out.
    session.clearLoggedOut();
    EXPECT_FALSE(session.isLoggedOut);
    while (store.releaseHeld())
        QCoreApplication::processEvents();
    awaitTask(std::move(task));
    EXPECT_FALSE(session.isLoggedOut) << "set by the logout after the login screen opened";

    store.setHoldRemovals(false);
    // The earlier clearing applies only to the logout it interrupted: a new one sets the flag
    // again.
    awaitTask(session.logout());
    EXPECT_TRUE(session.isLoggedOut);
    session.clearLoggedOut();
    EXPECT_FALSE(session.isLoggedOut);
}

TEST_F(SessionStateTest, OverlappingLogoutsLeaveTheFlagFalseOnceLoginShows) {
    // Two 401 replies: two logouts, one still deleting when the other has finished.
    store.setHoldRemovals(true);
    auto first = session.logout();
    auto second = session.logout();
    // One clearing has to cover both logouts. A mark used up by the first to finish would let the
    // second set the flag again.
    session.clearLoggedOut(); // the login screen opens meanwhile
    // Deletions complete in turn, so the first logout ends while the second still deletes.
    while (store.releaseHeld())
        QCoreApplication::processEvents();
    awaitTask(std::move(first));
    awaitTask(std::move(second));
    EXPECT_FALSE(session.isLoggedOut);
}

// getShortAddress() gives nothing for 20 characters and starts shortening at 21 (4 + 13 + 4).
// getShortAddress2() returns up to 30 unchanged and shortens from 31. The short form is four
// characters, six dots and four characters, 14 in all, even for the 62 of a taproot address.
TEST(ShortAddress, Boundaries) {
    const QString a20(20, 'a'), a30 = QString(26, 'b') + "wxyz", a31 = "abcd" + QString(27, 'c');
    EXPECT_EQ(Session::getShortAddress(a20), QString());
    EXPECT_EQ(Session::getShortAddress("abcd" + QString(13, 'x') + "wxyz"), "abcd......wxyz");
    EXPECT_EQ(Session::getShortAddress2(a30), a30);
    EXPECT_EQ(Session::getShortAddress2(a31), "abcd......cccc");
    const QString taproot = "tb1p" + QString(54, 'q') + "zzzz";
    EXPECT_EQ(Session::getShortAddress(taproot).size(), 14);
    EXPECT_EQ(Session::getShortAddress2(taproot), "tb1p......zzzz");
}

// The text is the type name, a dot and the enumerator exactly as spelled in the code, so renaming
// either one changes it.
TEST(Enums, TextForms) {
    EXPECT_EQ(toString(STAKE_STATUS::STAKE_ED), "STAKE_STATUS.STAKE_ED");
    EXPECT_EQ(toString(STAKE_STATUS::UNSTAKE_SUBMITTED_FAILED),
              "STAKE_STATUS.UNSTAKE_SUBMITTED_FAILED");
    EXPECT_EQ(toString(OPERATOR_RUN_STATUE::OPERATOR_PAUSE), "OPERATOR_RUN_STATUE.OPERATOR_PAUSE");
}

} // namespace
