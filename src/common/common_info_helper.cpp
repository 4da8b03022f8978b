/*
 * Holds the operator's session in one shared object, loading it from the secure store, saving it
 * and tearing it down. For a stored session, init must finish and the key derivation must be
 * registered before isLogin can succeed; the logout steps must be registered before logout. Saving
 * writes the addresses and then encrypts the phrase in a detached task. Logout empties memory
 * first, then the store, then stops the pollers and the daemon, with a counter that lets
 * overlapping runs agree on the final logged-out flag.
 */
#include "common/common_info_helper.h"

#include "common/detached.h"
#include "common/operator_health.h"
#include "common/secret_text.h"
#include "korrin/korrin.h"
#include "platform/logging.h"
#include "platform/secure_store.h"

#include <exception>

namespace {

CommonInfoHelper::LogoutSteps& logoutSteps() {
    static CommonInfoHelper::LogoutSteps steps;
    return steps;
}

std::function<void(const QString&)>& keyDerivation() {
    static std::function<void(const QString&)> derive;
    return derive;
}

} // namespace

void CommonInfoHelper::setLogoutSteps(LogoutSteps steps) {
    logoutSteps() = std::move(steps);
}

void CommonInfoHelper::setKeyDerivation(std::function<void(const QString&)> derive) {
    keyDerivation() = std::move(derive);
}

void CommonInfoHelper::setRunStatus(OPERATOR_RUN_STATUE status) {
    runStatus = status;
    OperatorHealth::instance().runStatusChanged(status);
}

CommonInfoHelper& CommonInfoHelper::instance() {
    static CommonInfoHelper session;
    return session;
}

QCoro::Task<> CommonInfoHelper::init() {
    SecureStore& store = SecureStore::instance();
    operatorUuid = (co_await store.read(operatorUuidKey)).value_or(QString());
    invitationCode = (co_await store.read(invitationCodeKey)).value_or(QString());
    mainAddress = (co_await store.read(mainAddressKey)).value_or(QString());
    depositAddress = (co_await store.read(depositAddressKey)).value_or(QString());
    withdrawAddress = (co_await store.read(withdrawAddressKey)).value_or(QString());
    encryptedMnemonic = (co_await store.read(mnemonicKey)).value_or(QString());
    // Must follow the read of encryptedMnemonic, which it decrypts.
    mnemonic = co_await readMnemonic();
}

// A decryption that throws becomes an empty string, so init still completes and isLogin then
// answers false.
QCoro::Task<QString> CommonInfoHelper::readMnemonic() {
    if (encryptedMnemonic.isEmpty()) co_return QString();
    try {
        QString plaintext = co_await Korrin::decrypt(encryptedMnemonic, keyTag());
        qCInfo(lcSession) << "storedCiphertext object------";
        co_return plaintext;
    } catch (const std::exception& e) {
        qCWarning(lcSession).noquote() << e.what();
        co_return QString();
    }
}

QCoro::Task<> CommonInfoHelper::saveMnemonic() {
    try {
        const bool available = co_await Korrin::isSecureEnclaveAvailable();
        qCInfo(lcSession).noquote()
            << QString("Secure Enclave available: ") + (available ? "true" : "false");
        if (!available) {
            qCInfo(lcSession) << "Secure Enclave not available on this device";
            co_return;
        }
        const QString tag = keyTag();
        // The key pair has to exist under the tag before encrypt can use it. Both come before the
        // writes, so a failure in either leaves the stored values as they were.
        co_await Korrin::generateKeyPair(tag);
        encryptedMnemonic = co_await Korrin::encrypt(tag, mnemonic);
        qCInfo(lcSession) << "Data encrypted successfully";
        SecureStore& store = SecureStore::instance();
        co_await store.write(operatorUuidKey, operatorUuid);
        co_await store.write(mnemonicKey, encryptedMnemonic);
        qCInfo(lcSession) << "Encrypted data stored in Keychain";
    } catch (const std::exception& e) {
        // Ends silently for the user; what was stored before the failure stays.
        qCWarning(lcSession).noquote() << "saving the phrase stopped:" << e.what();
    }
}

QCoro::Task<> CommonInfoHelper::saveOperatorInfo() {
    SecureStore& store = SecureStore::instance();
    co_await store.write(mainAddressKey, mainAddress);
    co_await store.write(depositAddressKey, depositAddress);
    co_await store.write(withdrawAddressKey, withdrawAddress);
    co_await store.write(invitationCodeKey, invitationCode);
    // Not awaited: the caller goes on while the phrase is encrypted, and exceptions are caught
    // inside that task.
    startDetached(saveMnemonic());
}

QCoro::Task<> CommonInfoHelper::logout() {
    // Cleared before the first co_await, so isLogin already answers false while the deletions are
    // pending.
    operatorUuid.clear();
    mainAddress.clear();
    depositAddress.clear();
    withdrawAddress.clear();
    stakeTxId.clear();
    stakeAmount.reset();
    invitationCode.clear();
    // The keys and the phrase go too, overwritten where they alone hold their characters (a
    // later login derives them again).
    for (QString* secret : {&mnemonic, &mainPrivateKey, &depositPrivateKey, &withdrawPrivateKey,
                            &mainPublicKey, &encryptedMnemonic})
        SecretText::wipe(*secret);
    runStatus = OPERATOR_RUN_STATUE::OPERATOR_NON;
    OperatorHealth::instance().loggedOut();
    ++m_logoutEpoch;
    ++m_logoutsRunning;

    // Two 401 replies make two overlapping logouts: the flag is settled by the last to end.
    struct Finish {
        CommonInfoHelper* self;
        ~Finish() {
            // With two running and a clear requested, the first to end takes the count to 1 and
            // leaves the flag; the second reaches 0 and resets it. Being in a destructor, this
            // also runs when a step throws.
            if (--self->m_logoutsRunning == 0 && self->m_clearAfterLogout) {
                self->m_clearAfterLogout = false;
                self->isLoggedOut = false;
            }
            if (logoutSteps().ended) logoutSteps().ended();
        }
    } finish{this};

    // The identifier goes first: if the process dies part way, the next start finds no
    // operatorUuid and isLogin is false even with a phrase left behind.
    static const QStringList deletionOrder{operatorUuidKey,    mainAddressKey, depositAddressKey,
                                           withdrawAddressKey, mnemonicKey,    invitationCodeKey};
    SecureStore& store = SecureStore::instance();
    // A store that fails must not leave the pollers running and the daemon holding the keys.
    for (const QString& key : deletionOrder) {
        try {
            co_await store.remove(key);
        } catch (const std::exception& e) {
            qCWarning(lcSession).noquote()
                << "logout: could not delete " + key + " from the secure store: " + e.what();
        }
    }
    if (!logoutSteps().stopPollers || !logoutSteps().endDaemon)
        qCWarning(lcSession) << "logout: no steps registered: pollers and daemon left running";
    if (logoutSteps().stopPollers) logoutSteps().stopPollers();
    isLoggedOut = true;
    if (logoutSteps().endDaemon) logoutSteps().endDaemon();
}

// A running logout still sets isLoggedOut near its end and would undo a clear made now, so the
// request is recorded for the last one to carry out.
void CommonInfoHelper::clearLoggedOut() {
    if (m_logoutsRunning > 0)
        m_clearAfterLogout = true;
    else
        isLoggedOut = false;
}

// More than a query: each call that passes the checks derives the keys from the phrase again.
bool CommonInfoHelper::isLogin() {
    if (operatorUuid.isEmpty() || mnemonic.isEmpty()) return false;
    // Without its keys a session cannot start its daemon: none counts as logged in.
    if (!keyDerivation()) {
        qCWarning(lcSession) << "no key derivation registered: the session cannot be used";
        return false;
    }
    keyDerivation()(mnemonic);
    return true;
}

// A 34-character address becomes its first four characters, six dots and its last four, 14 in all.
// Up to 20 characters gives an empty string.
QString CommonInfoHelper::getShortAddress(const QString& address) {
    if (address.size() < 21) return QString();
    return address.left(4) + QString("......") + address.right(4);
}

// Differs for short input: up to 30 characters come back unchanged.
QString CommonInfoHelper::getShortAddress2(const QString& address) {
    if (address.size() < 31) return address;
    return address.left(4) + QString("......") + address.right(4);
}
