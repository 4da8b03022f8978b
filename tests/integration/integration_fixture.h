#pragma once

#include "scoped_env.h"

#include "core_fixture.h"
#include "integration_harness.h"

#include <QTemporaryDir>
#include <QTimer>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <vector>

// The application core on its real process runner, with a temporary HOME, its own daemon
// port and settings pointing at a devnet of its own. Virtual time stays for the application's
// delays; the peers run in real time.
class IntegrationTest : public CoreFixture {
protected:
    static inline const QString bridgeToken = QStringLiteral("integration-bridge-token");

    void SetUp() override;
    void TearDown() override;

    QString home() const { return m_home.path(); }
    QString installedFolder() const { return home() + QStringLiteral("/operator_for_mac"); }

    // Starts the devnet; the application and every daemon started later talk to it.
    void startDevnet();
    // How many requests of that method the devnet has been sent (from its request log).
    int devnetRequests(const QString& method) const;
    // The staged daemon started directly on the application's daemon port, with a quick pace.
    void startDirectDaemon();
    // The session's three keys and addresses, derived as the wallet flows derive them.
    void deriveSessionKeys();
    // Registers the session's operator with the devnet's invitation; sets operatorUuid.
    void registerOperator();
    // OpenHome's hand-over steps: the daemon's public key, the three keys encrypted under it,
    // set_encrypted_keys. The result map of the last call.
    QVariantMap handOverKeys();
    // Funds the main address, stakes through the daemon and walks the bridge to
    // "CommitteeSigned"; the stake's txid.
    QString stakeToCommitteeSigned();

    // OpenHome with the installed daemon: runs its delays on virtual time and waits, in real
    // time and bounded, for the daemon's port in between. What the callback was told.
    bool openHomeThroughRunScript();

    // Sets an environment variable for this test only.
    void setEnv(const char* name, const QString& value);

    // Finds and kills daemons, run scripts and pipes started from this test's HOME.
    QList<qint64> homeProcesses() const;
    void killHomeProcesses();

    quint16 operatorPort = 0;
    std::unique_ptr<integration::Devnet> devnet;
    std::unique_ptr<integration::DirectDaemon> daemon;

private:
    QString devnetLog() const;

    QTemporaryDir m_home;
    QTemporaryDir m_devnetFolder;
    ScopedEnv m_env;
    QTimer m_watchdog;
};
