#pragma once

#include "key_vault.h"

#include <QList>

// Keys in process memory, for tests of the channel. setAvailable(false) makes every
// operation fail as an unreachable Secret Service would.
class MemoryKeyVault : public KeyVault {
public:
    bool isAvailable() override { return m_available; }
    Creation createKey(const QString& tag, bool permanent, bool requireAuth) override;
    int setAuthenticationPrompt(const QString& tag, const QString& prompt) override;
    Lookup findPrivateKey(const QString& tag) override;
    int deleteKeys(const QString& tag) override;

    void setAvailable(bool available) { m_available = available; }
    int keyCount(const QString& tag) const;
    // The recorded prompt of the first key under tag.
    QString authenticationPrompt(const QString& tag) const;

private:
    struct Entry {
        QString tag;
        EcKey key;
        bool requireAuth = false;
        QString prompt;
    };
    QList<Entry> m_entries;
    bool m_available = true;
};
