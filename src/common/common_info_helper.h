#pragma once

#include "common/enums.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

// The session state: one per process, read and written directly by screens, dialogs,
// pollers and clients. Text fields hold "" until a value is known; amounts are satoshis.
class CommonInfoHelper {
public:
    static CommonInfoHelper& instance();

    // Keys of the durable fields in the secure store.
    static inline const QString operatorUuidKey = QStringLiteral("operator_user_uuid_key_SIGNET");
    static inline const QString invitationCodeKey =
        QStringLiteral("operator_invitation_code_key_SIGNET");
    static inline const QString mainAddressKey = QStringLiteral("operator_address_main_key_SIGNET");
    static inline const QString depositAddressKey =
        QStringLiteral("operator_address_deposit_key_SIGNET");
    static inline const QString withdrawAddressKey =
        QStringLiteral("operator_address_withdraw_key_SIGNET");
    static inline const QString mnemonicKey = QStringLiteral("operator_mnemonic_key_SIGNET");
    static inline const QString keyTagPrefix =
        QStringLiteral("com.ombrix.app.encryption_key_SIGNET");

    QString operatorUuid;
    QString invitationCode;
    QString mainAddress;
    QString depositAddress;
    QString withdrawAddress;
    QString mainPrivateKey;
    QString depositPrivateKey;
    QString withdrawPrivateKey;
    QString mainPublicKey;
    QString encryptedMnemonic;
    QString mnemonic;
    QString stakeTxId;
    // The deposit the bridge still holds for this operator, in satoshis, from the latest stake
    // record that said; none until one did (the dialogs then show the stake of 1 coin).
    std::optional<qint64> stakeAmount;
    qint64 periodStartEarnings = 0;
    qint64 periodEndEarnings = 0;
    qint64 bridgeMinPegin = 100000;
    qint64 bridgeMaxPegin = 100000000;
    qint64 minSupportAmount = 0;
    qint64 maxSupportAmount = 0;
    bool isLoggedOut = false;
    OPERATOR_RUN_STATUE runStatus = OPERATOR_RUN_STATUE::OPERATOR_NON;

    // What logout and the key derivation need from above the session, registered by the
    // application at start (SessionHooks::install): the session calls nothing above it itself.
    struct LogoutSteps {
        std::function<void()> stopPollers; // before isLoggedOut is set
        std::function<void()> endDaemon;   // after; not waited for
        std::function<void()> ended;       // once the logout has ended
    };
    static void setLogoutSteps(LogoutSteps steps);
    // Derives the key set of a phrase into the session.
    static void setKeyDerivation(std::function<void(const QString&)> derive);

    // Writes the run state and tells whoever follows it (the tray's health), once.
    void setRunStatus(OPERATOR_RUN_STATUE status);

    // Loads the durable fields and decrypts the stored phrase. A failing store throws
    // SecureStoreError at the step that failed.
    QCoro::Task<> init();
    QCoro::Task<QString> readMnemonic();
    QCoro::Task<> saveMnemonic();
    QCoro::Task<> saveOperatorInfo();
    QCoro::Task<> logout();
    bool isLogin();

    static QString getShortAddress(const QString& address);
    static QString getShortAddress2(const QString& address);

    // The enclave key that protects the phrase of the current operator.
    QString keyTag() const { return keyTagPrefix + QLatin1Char('_') + operatorUuid; }

    // Called by the login screen when it is first shown. While a logout is still running
    // the flag is cleared when that logout has set it, so it is false once login shows.
    void clearLoggedOut();
    // Counts logouts; a daemon run started before a logout ended by that logout's kill.
    quint64 logoutEpoch() const { return m_logoutEpoch; }
    // A logout is deleting the stored session or has yet to start its kill.
    bool isLoggingOut() const { return m_logoutsRunning > 0; }

private:
    quint64 m_logoutEpoch = 0;
    int m_logoutsRunning = 0;
    bool m_clearAfterLogout = false;
};
