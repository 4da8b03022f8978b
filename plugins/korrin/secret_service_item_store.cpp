/*
 * Maps password items onto the Secret Service client, naming each by its account and service pair.
 * Adding looks for that pair first and stores only when the search says nothing is there; copying
 * and removing pass the same pair straight to the client and hand back its status.
 */
#include "secret_service_item_store.h"

#include "keychain_status.h"
#include "secret_service_client.h"

namespace {
SecretServiceClient::Attributes identity(const QString& account, const QString& service) {
    return {{QStringLiteral("account"), account}, {QStringLiteral("service"), service}};
}
} // namespace

int SecretServiceItemStore::add(const QString& account, const QString& service,
                                const QByteArray& data, const Options& options) {
    const auto existing = SecretServiceClient::find(SecretServiceClient::Kind::Item,
                                                    identity(account, service), false);
    if (existing.status == KeychainStatus::Success) return KeychainStatus::DuplicateItem;
    // Any other outcome, such as a dismissed unlock, stops here, since a duplicate could then not
    // be ruled out.
    if (existing.status != KeychainStatus::ItemNotFound) return existing.status;
    QString label = service + QStringLiteral(" / ") + account;
    // Service "mail", account "a1" and prompt "Unlock" give "mail / a1 (Unlock)".
    if (options.requireAuth) label += QStringLiteral(" (") + options.authPrompt + ')';
    return SecretServiceClient::store(SecretServiceClient::Kind::Item, identity(account, service),
                                      label, data)
        .status;
}

ItemStore::Copy SecretServiceItemStore::copy(const QString& account, const QString& service) {
    auto found = SecretServiceClient::find(SecretServiceClient::Kind::Item,
                                           identity(account, service), true);
    return {found.status, std::move(found.secret)};
}

int SecretServiceItemStore::remove(const QString& account, const QString& service) {
    return SecretServiceClient::removeAll(SecretServiceClient::Kind::Item,
                                          identity(account, service))
        .status;
}
