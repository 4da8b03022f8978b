/*
 * Keeps items in a list and answers with the same statuses a real store gives, so channel code can
 * run without a Secret Service. The three ItemStore operations check availability before they look
 * at the list; put and options skip that check, so a test can prepare and inspect items at any
 * time.
 */
#include "memory_item_store.h"

#include "keychain_status.h"

// Returns -1 when nothing matches. add and put both look here before appending, so a pair occurs
// at most once and the first match is the only one.
qsizetype MemoryItemStore::indexOf(const QString& account, const QString& service) const {
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (m_items[i].account == account && m_items[i].service == service) return i;
    }
    return -1;
}

int MemoryItemStore::add(const QString& account, const QString& service, const QByteArray& data,
                         const Options& options) {
    if (!m_available) return KeychainStatus::NotAvailable;
    if (indexOf(account, service) >= 0) return KeychainStatus::DuplicateItem;
    m_items.append({account, service, data, options});
    return KeychainStatus::Success;
}

ItemStore::Copy MemoryItemStore::copy(const QString& account, const QString& service) {
    if (!m_available) return {KeychainStatus::NotAvailable, {}};
    const qsizetype i = indexOf(account, service);
    if (i < 0) return {KeychainStatus::ItemNotFound, {}};
    return {KeychainStatus::Success, m_items[i].data};
}

int MemoryItemStore::remove(const QString& account, const QString& service) {
    if (!m_available) return KeychainStatus::NotAvailable;
    const qsizetype i = indexOf(account, service);
    if (i < 0) return KeychainStatus::ItemNotFound;
    m_items.removeAt(i);
    return KeychainStatus::Success;
}

// Overwriting keeps the options the item already had; a new item gets default ones.
void MemoryItemStore::put(const QString& account, const QString& service, const QByteArray& data) {
    const qsizetype i = indexOf(account, service);
    if (i >= 0)
        m_items[i].data = data;
    else
        m_items.append({account, service, data, {}});
}

ItemStore::Options MemoryItemStore::options(const QString& account, const QString& service) const {
    const qsizetype i = indexOf(account, service);
    return i < 0 ? Options{} : m_items[i].options;
}
