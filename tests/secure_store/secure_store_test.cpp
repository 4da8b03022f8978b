#include "platform/secure_store.h"

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

namespace {

// Runs inside tests/run-with-secret-service: a private, unlocked keyring.
TEST(KeychainSecureStore, RoundTripsTextsAndTreatsMissingAsAbsent) {
    KeychainSecureStore store;
    const QString key = "operator_invitation_code_key_SIGNET";
    EXPECT_EQ(QCoro::waitFor(store.read(key)), std::nullopt);
    QCoro::waitFor(store.write(key, "ABC123"));
    EXPECT_EQ(QCoro::waitFor(store.read(key)), std::optional<QString>("ABC123"));
    QCoro::waitFor(store.write(key, "ZZZ999 ünï"));
    EXPECT_EQ(QCoro::waitFor(store.read(key)), std::optional<QString>("ZZZ999 ünï"));
    QCoro::waitFor(store.remove(key));
    EXPECT_EQ(QCoro::waitFor(store.read(key)), std::nullopt);
    EXPECT_NO_THROW(QCoro::waitFor(store.remove(key)));
}

// Runs without a session bus: the store is unavailable and says so.
TEST(KeychainSecureStoreUnavailable, FailsWithAClearError) {
    KeychainSecureStore store;
    try {
        QCoro::waitFor(store.read("operator_user_uuid_key_SIGNET"));
        FAIL() << "a store without a session bus cannot answer";
    } catch (const SecureStoreError& e) {
        EXPECT_TRUE(QString(e.what()).contains("read of \"operator_user_uuid_key_SIGNET\" failed"))
            << e.what();
    }
}

}  // namespace
