/*
 * Keeps generated keys in a list in the order they were created and answers each vault call by
 * scanning it for the tag. Creation appends and the key lookups walk backwards, so newer keys come
 * first. The availability flag is tested before a key operation touches the list, while the lock
 * flag matters just to private lookups, so public keys stay readable when locked.
 */
#include "memory_key_vault.h"

#include "keychain_status.h"

KeyVault::Creation MemoryKeyVault::createKey(const QString& tag, bool permanent, bool requireAuth) {
    if (!m_available)
        return {KeychainStatus::NotAvailable, QStringLiteral("the key vault is not available")};
    QString error;
    const EcKey key = EcKey::generate(&error);
    if (key.isNull()) return {KeychainStatus::Internal, error};
    // A second key under the same tag is added beside the first, not in place of it. A
    // non-permanent key is generated and dropped, yet still reports success.
    if (permanent) m_entries.append({tag, key, requireAuth, {}});
    return {};
}

int MemoryKeyVault::setAuthenticationPrompt(const QString& tag, const QString& prompt) {
    if (!m_available) return KeychainStatus::NotAvailable;
    int status = KeychainStatus::ItemNotFound;
    // No early exit: a tag may own several entries and each gets the prompt.
    for (Entry& entry : m_entries) {
        if (entry.tag == tag) {
            entry.prompt = prompt;
            status = KeychainStatus::Success;
        }
    }
    return status;
}

KeyVault::Lookup MemoryKeyVault::findPublicKey(const QString& tag) {
    if (!m_available)
        return {KeychainStatus::NotAvailable, QStringLiteral("the key vault is not available"), {}};
    // The newest key, as the Secret Service vault chooses.
    for (auto it = m_entries.crbegin(); it != m_entries.crend(); ++it) {
        if (it->tag == tag) return {KeychainStatus::Success, {}, it->key.publicKey()};
    }
    return {KeychainStatus::ItemNotFound, QStringLiteral("no such key"), {}};
}

KeyVault::Keys MemoryKeyVault::findPrivateKeys(const QString& tag) {
    // Counted first, so refused and empty lookups count too.
    ++m_privateLookups;
    if (!m_available)
        return {KeychainStatus::NotAvailable, QStringLiteral("the key vault is not available"), {}};
    QList<EcKey> keys;
    for (auto it = m_entries.crbegin(); it != m_entries.crend(); ++it) {
        if (it->tag == tag) keys.append(it->key);
    }
    // Tested before the lock, so an unknown tag gives ItemNotFound even while locked.
    if (keys.isEmpty()) return {KeychainStatus::ItemNotFound, QStringLiteral("no such key"), {}};
    if (m_locked)
        return {KeychainStatus::AuthFailed, QStringLiteral("the unlock was dismissed"), {}};
    return {KeychainStatus::Success, {}, keys};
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
