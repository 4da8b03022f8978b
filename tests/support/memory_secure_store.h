#pragma once

#include "platform/secure_store.h"

#include <QMap>
#include <QStringList>
#include <memory>
#include <vector>

class CommonInfoHelper;

// The secure store in memory, with a log of operations ("read:key", "write:key",
// "remove:key") and failures that can be injected per operation and key.
class MemorySecureStore : public SecureStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

    // op is "read", "write" or "remove"; an empty key fails that operation on every key.
    void failOn(const QString& op, const QString& key = {}) { m_failures << op + ':' + key; }
    void clearFailures() { m_failures.clear(); }
    // While set, each removal waits until releaseHeld(), as a slow keyring would.
    void setHoldRemovals(bool hold) { m_holdRemovals = hold; }
    // Completes the oldest waiting removal; false when none waits.
    bool releaseHeld();
    // The session's identity and addresses as a saved session holds them (the phrase aside),
    // so a window's welcome screen reads back what a test has set up.
    void holdSessionOf(const CommonInfoHelper& session);
    int heldCount() const { return int(m_held.size()); }

    QMap<QString, QString> values;
    QStringList log;

private:
    void check(const QString& op, const QString& key);
    QStringList m_failures;
    class Held;
    bool m_holdRemovals = false;
    std::vector<std::shared_ptr<Held>> m_held;
};
