#pragma once

#include "key_vault.h"

#include <QList>

// Keys in process memory, for tests of the channel. setAvailable(false) makes every
// operation fail as an unreachable Secret Service would; setLocked(true) refuses every
// unlock, as a user who dismisses the prompt does.
class MemoryKeyVault : public KeyVault {
public:
    bool isAvailable() override { return m_available; }
    Creation createKey(const QString& tag, bool permanent, bool requireAuth) override;
    int setAuthenticationPrompt(const QString& tag, const QString& prompt) override;
    Lookup findPublicKey(const QString& tag) override;
    Keys findPrivateKeys(const QString& tag) override;
    int deleteKeys(const QString& tag) override;

    void setAvailable(bool available) { m_available = available; }
    void setLocked(bool locked) { m_locked = locked; }
    int keyCount(const QString& tag) const;
    // The recorded prompt of the first key under tag.
    QString authenticationPrompt(const QString& tag) const;
    // How often a private key was asked for (each one an unlock on a real store).
    int privateLookups() const { return m_privateLookups; }

private:
    struct Entry {
        QString tag;
        EcKey key;
        bool requireAuth = false;
        QString prompt;
    };
    QList<Entry> m_entries;
    bool m_available = true;
    bool m_locked = false;
    int m_privateLookups = 0;
};
