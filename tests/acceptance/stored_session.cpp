/*
 * Saves, reads back and removes the session held in the application's store, so that a test can
 * set it up and inspect it. Store calls return tasks, and each is awaited before the next begins,
 * so entries change one at a time and in order. Saving ends by reading the store back, and erasing
 * also clears the operator's tagged keys from the Secret Service.
 */
#include "stored_session.h"

#include "await_task.h"
#include "secret_service_client.h"

#include "common/common_info_helper.h"
#include "platform/secure_store.h"

#include <QStringList>

#include <exception>

namespace StoredSession {
namespace {

const QStringList& keys() {
    static const QStringList all{
        CommonInfoHelper::operatorUuidKey,    CommonInfoHelper::invitationCodeKey,
        CommonInfoHelper::mainAddressKey,     CommonInfoHelper::depositAddressKey,
        CommonInfoHelper::withdrawAddressKey, CommonInfoHelper::mnemonicKey};
    return all;
}

QString tagOf(const QString& operatorUuid) {
    return CommonInfoHelper::keyTagPrefix + QLatin1Char('_') + operatorUuid;
}

} // namespace

bool save() {
    CommonInfoHelper& session = CommonInfoHelper::instance();
    try {
        SecureStore& store = SecureStore::instance();
        awaitTask(store.write(CommonInfoHelper::mainAddressKey, session.mainAddress));
        awaitTask(store.write(CommonInfoHelper::depositAddressKey, session.depositAddress));
        awaitTask(store.write(CommonInfoHelper::withdrawAddressKey, session.withdrawAddress));
        awaitTask(store.write(CommonInfoHelper::invitationCodeKey, session.invitationCode));
        awaitTask(session.saveMnemonic());
    } catch (const std::exception&) {
        // Nothing is rolled back here: entries written before the failing one stay in the store.
        return false;
    }
    return read().contains(CommonInfoHelper::mnemonicKey);
}

QMap<QString, QString> read() {
    QMap<QString, QString> found;
    try {
        for (const QString& key : keys()) {
            // An absent entry is skipped, but a read that throws discards even the entries already
            // found.
            const std::optional<QString> value = awaitTask(SecureStore::instance().read(key));
            if (value) found.insert(key, *value);
        }
    } catch (const std::exception&) {
        return {};
    }
    return found;
}

void erase(const QString& operatorUuid) {
    for (const QString& key : keys()) {
        // The try sits inside the loop so that one failed removal does not stop the other entries,
        // or the keys, from being removed.
        try {
            awaitTask(SecureStore::instance().remove(key));
        } catch (const std::exception&) {
        }
    }
    deleteKeys(operatorUuid);
}

void deleteKeys(const QString& operatorUuid) {
    SecretServiceClient::removeAll(SecretServiceClient::Kind::Key,
                                   {{QStringLiteral("tag"), tagOf(operatorUuid)}});
}

} // namespace StoredSession
