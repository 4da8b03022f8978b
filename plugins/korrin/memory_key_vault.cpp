#include "memory_key_vault.h"

#include "keychain_status.h"

KeyVault::Creation MemoryKeyVault::createKey(const QString& tag, bool permanent, bool requireAuth) {
    if (!m_available)
        return {KeychainStatus::NotAvailable, QStringLiteral("the key vault is not available")};
    QString error;
    const EcKey key = EcKey::generate(&error);
    if (key.isNull()) return {KeychainStatus::Internal, error};
    if (permanent) m_entries.append({tag, key, requireAuth, {}});
    return {};
}

int MemoryKeyVault::setAuthenticationPrompt(const QString& tag, const QString& prompt) {
    if (!m_available) return KeychainStatus::NotAvailable;
    int status = KeychainStatus::ItemNotFound;
    for (Entry& entry : m_entries) {
        if (entry.tag == tag) {
            entry.prompt = prompt;
            status = KeychainStatus::Success;
        }
    }
    return status;
}

KeyVault::Lookup MemoryKeyVault::findPrivateKey(const QString& tag) {
    if (!m_available) return {KeychainStatus::NotAvailable, {}};
    for (const Entry& entry : m_entries) {
        if (entry.tag == tag) return {KeychainStatus::Success, entry.key};
    }
    return {KeychainStatus::ItemNotFound, {}};
}

int MemoryKeyVault::deleteKeys(const QString& tag) {
    if (!m_available) return KeychainStatus::NotAvailable;
    const auto removed =
        m_entries.removeIf([&tag](const Entry& entry) { return entry.tag == tag; });
    return removed > 0 ? KeychainStatus::Success : KeychainStatus::ItemNotFound;
}

int MemoryKeyVault::keyCount(const QString& tag) const {
    return int(std::count_if(m_entries.cbegin(), m_entries.cend(),
                             [&tag](const Entry& entry) { return entry.tag == tag; }));
}

QString MemoryKeyVault::authenticationPrompt(const QString& tag) const {
    for (const Entry& entry : m_entries) {
        if (entry.tag == tag) return entry.prompt;
    }
    return {};
}
