#pragma once

#include "item_store.h"

#include <QList>

// Items in process memory, for tests of the channel. setAvailable(false) makes every
// operation fail as an unreachable Secret Service would.
class MemoryItemStore : public ItemStore {
public:
    int add(const QString& account, const QString& service, const QByteArray& data,
            const Options& options) override;
    Copy copy(const QString& account, const QString& service) override;
    int remove(const QString& account, const QString& service) override;

    void setAvailable(bool available) { m_available = available; }
    // Puts raw bytes in place, bypassing the channel (for unreadable-item cases).
    void put(const QString& account, const QString& service, const QByteArray& data);
    int itemCount() const { return int(m_items.size()); }
    // The options the item was stored with; default when absent.
    Options options(const QString& account, const QString& service) const;

private:
    struct Item {
        QString account;
        QString service;
        QByteArray data;
        Options options;
    };
    qsizetype indexOf(const QString& account, const QString& service) const;

    QList<Item> m_items;
    bool m_available = true;
};
