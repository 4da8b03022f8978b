/*
 * Turns key operations into searches and writes on Secret Service items that carry the tag as an
 * attribute. Creating a permanent key writes its private part as the secret and its public point
 * as a readable attribute. Public lookups then read attributes alone, while private lookups load
 * the secrets, which may prompt for an unlock. Both get their entries newest first from the
 * client.
 */
#include "secret_service_key_vault.h"

#include "keychain_status.h"
#include "secret_service_client.h"

#include <QUuid>

namespace {

const QString kTag = QStringLiteral("tag");
const QString kPublicKey = QStringLiteral("public-key");

QString labelFor(const QString& tag) {
    return QStringLiteral("Korrin key ") + tag;
}

} // namespace

bool SecretServiceKeyVault::isAvailable() {
    return SecretServiceClient::isAvailable();
}

KeyVault::Creation SecretServiceKeyVault::createKey(const QString& tag, bool permanent,
                                                    bool /*requireAuth*/) {
    QString error;
    const EcKey key = EcKey::generate(&error);
    if (key.isNull()) return {KeychainStatus::Internal, error};
    // A key that is not permanent is generated and let go, so success here says just that
    // generation works.
    if (!permanent) return {};
    const QByteArray point = key.publicPoint();
    QByteArray der = key.privateDer();
    if (der.isEmpty() || point.isEmpty())
        return {KeychainStatus::Internal, QStringLiteral("the key could not be encoded")};
    // The public point rides along as an attribute, so encryption never needs an unlock.
    const SecretServiceClient::Attributes attributes{
        {kTag, tag},
        {QStringLiteral("key-id"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
        {kPublicKey, QString::fromLatin1(point.toHex())},
    };
    const auto stored =
        SecretServiceClient::store(SecretServiceClient::Kind::Key, attributes, labelFor(tag), der);
    // Overwritten whether or not the store succeeded; the status is read afterwards.
    wipe(der);
    return {stored.status, stored.description};
}

int SecretServiceKeyVault::setAuthenticationPrompt(const QString& tag, const QString& prompt) {
    // The label is rebuilt from the tag, so a new prompt replaces the old one instead of being
    // added after it. It covers all keys under the tag.
    return SecretServiceClient::relabelAll(SecretServiceClient::Kind::Key, {{kTag, tag}},
                                           labelFor(tag) + QStringLiteral(" (") + prompt + ')')
        .status;
}

KeyVault::Lookup SecretServiceKeyVault::findPublicKey(const QString& tag) {
    const auto found = SecretServiceClient::findAll(SecretServiceClient::Kind::Key, {{kTag, tag}},
                                                    SecretServiceClient::Access::AttributesOnly);
    if (found.status != KeychainStatus::Success) return {found.status, found.description, {}};
    // An entry whose point gives a null key is passed over, and the next older one is tried.
    for (const auto& entry : found.entries) {
        const EcKey key = EcKey::fromPublicPoint(
            QByteArray::fromHex(entry.attributes.value(kPublicKey).toLatin1()));
        if (!key.isNull()) return {KeychainStatus::Success, {}, key};
    }
    // Keys stored without their public point cannot be used without an unlock.
    return {KeychainStatus::ItemNotFound,
            QStringLiteral("no key under this tag shows its public key"),
            {}};
}

KeyVault::Keys SecretServiceKeyVault::findPrivateKeys(const QString& tag) {
    auto found = SecretServiceClient::findAll(SecretServiceClient::Kind::Key, {{kTag, tag}},
                                              SecretServiceClient::Access::Secrets);
    if (found.status != KeychainStatus::Success) return {found.status, found.description, {}};
    Keys result;
    // Taken by reference so that wipe works on the entry itself, and wiped before the null test so
    // unreadable secrets are erased too. Unreadable keys are skipped; Decode is returned when none
    // remains.
    for (auto& entry : found.entries) {
        const EcKey key = EcKey::fromPrivateDer(entry.secret);
        wipe(entry.secret);
        if (!key.isNull()) result.keys.append(key);
    }
    if (result.keys.isEmpty())
        return {KeychainStatus::Decode, QStringLiteral("no stored key could be read"), {}};
    return result;
}

int SecretServiceKeyVault::deleteKeys(const QString& tag) {
    return SecretServiceClient::removeAll(SecretServiceClient::Kind::Key, {{kTag, tag}}).status;
}
