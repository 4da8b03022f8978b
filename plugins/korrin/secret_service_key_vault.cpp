#include "secret_service_key_vault.h"

#include "keychain_status.h"
#include "secret_service_client.h"

#include <QUuid>

namespace {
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
    if (!permanent) return {};
    QByteArray der = key.privateDer();
    if (der.isEmpty())
        return {KeychainStatus::Internal, QStringLiteral("the key could not be encoded")};
    const SecretServiceClient::Attributes attributes{
        {QStringLiteral("tag"), tag},
        {QStringLiteral("key-id"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
    };
    const auto stored =
        SecretServiceClient::store(SecretServiceClient::Kind::Key, attributes, labelFor(tag), der);
    wipe(der);
    return {stored.status, stored.description};
}

int SecretServiceKeyVault::setAuthenticationPrompt(const QString& tag, const QString& prompt) {
    return SecretServiceClient::relabelAll(SecretServiceClient::Kind::Key,
                                           {{QStringLiteral("tag"), tag}},
                                           labelFor(tag) + QStringLiteral(" (") + prompt + ')')
        .status;
}

KeyVault::Lookup SecretServiceKeyVault::findPrivateKey(const QString& tag) {
    auto found = SecretServiceClient::find(SecretServiceClient::Kind::Key,
                                           {{QStringLiteral("tag"), tag}}, true);
    if (found.status != KeychainStatus::Success) return {found.status, {}};
    const EcKey key = EcKey::fromPrivateDer(found.secret);
    wipe(found.secret);
    if (key.isNull()) return {KeychainStatus::Decode, {}};
    return {KeychainStatus::Success, key};
}

int SecretServiceKeyVault::deleteKeys(const QString& tag) {
    return SecretServiceClient::removeAll(SecretServiceClient::Kind::Key,
                                          {{QStringLiteral("tag"), tag}})
        .status;
}
