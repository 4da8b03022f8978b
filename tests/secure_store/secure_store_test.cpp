/*
 * Writes, overwrites, reads and removes one text through KeychainSecureStore, then reads from a
 * store that has no session bus. A missing key reads as nullopt, while an unreachable store throws
 * SecureStoreError, so callers can tell the two apart. The two tests need opposite surroundings,
 * one with a keyring and one without a bus.
 */
#include "platform/secure_store.h"

#include "await_task.h"
#include <gtest/gtest.h>

namespace {

// Runs inside tests/run-with-secret-service: a private, unlocked keyring.
TEST(KeychainSecureStore, RoundTripsTextsAndTreatsMissingAsAbsent) {
    KeychainSecureStore store;
    const QString key = "operator_invitation_code_key_SIGNET";
    EXPECT_EQ(awaitTask(store.read(key)), std::nullopt);
    awaitTask(store.write(key, "ABC123"));
    EXPECT_EQ(awaitTask(store.read(key)), std::optional<QString>("ABC123"));
    awaitTask(store.write(key, "ZZZ999 ünï"));
    EXPECT_EQ(awaitTask(store.read(key)), std::optional<QString>("ZZZ999 ünï"));
    awaitTask(store.remove(key));
    EXPECT_EQ(awaitTask(store.read(key)), std::nullopt);
    // Removing a key that is already gone counts as done.
    EXPECT_NO_THROW(awaitTask(store.remove(key)));
}

// Runs without a session bus: the store is unavailable and says so.
TEST(KeychainSecureStoreUnavailable, FailsWithAClearError) {
    KeychainSecureStore store;
    try {
        awaitTask(store.read("operator_user_uuid_key_SIGNET"));
        FAIL() << "a store without a session bus cannot answer";
    } catch (const SecureStoreError& e) {
        EXPECT_TRUE(QString(e.what()).contains("read of \"operator_user_uuid_key_SIGNET\" failed"))
            << e.what();
    }
}

} // namespace
