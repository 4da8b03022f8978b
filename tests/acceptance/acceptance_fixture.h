#pragma once

#include "app_driver.h"
#include "integration_harness.h"
#include "scoped_env.h"

#include <QJsonObject>
#include <QMap>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>
#include <memory>

// One user's machine for one test: an empty home and settings folder, the devnet, the
// application's environment (bridge token by environment only, short network time-outs, a
// quick daemon), a clean keyring, and the application driven in this process.
class AcceptanceFixture : public ::testing::Test {
public:
    static inline const QString bridgeToken = QStringLiteral("acceptance-bridge-token-7f3a");
    static constexpr int pollPeriodMs = 360 * 1000;

    void SetUp() override;
    void TearDown() override;

    QString home() const { return m_root.path() + QStringLiteral("/home"); }
    QString settingsFolder() const { return m_root.path() + QStringLiteral("/config"); }
    QString root() const { return m_root.path(); }
    QString installedFolder() const { return home() + QStringLiteral("/operator_for_mac"); }
    // Every request the devnet received: method, path and body.
    QString devnetRequestLog() const {
        return m_root.path() + QStringLiteral("/devnet-requests.log");
    }
    quint16 operatorPort() const { return m_operatorPort; }
    void setEnv(const char* name, const QString& value) { m_env.set(name, value); }

    // A registered operator of the fixture phrase, stored as an import stores it.
    void seedStoredSession();
    // The application from its start through set-up and OpenHome to the home route.
    void startIntoHome();
    bool throughSetUp() { return app->leaveWelcome() && app->finishSetUp(); }
    // Devnet scenario controls for the seeded operator.
    void fundMain(qint64 satoshis);
    // A stake made at the bridge as the daemon makes it, walked on to "CommitteeSigned".
    void stakeAtBridge();
    void advanceBridge(int steps = 1);

    // What the user was shown.
    bool sawToast(const QString& part) const;
    bool waitForToast(const QString& part, int timeoutMs = 15000);
    bool sawErrorScreen() const;

    // The daemon's log file in the installed folder.
    QString daemonLog() const;
    // Ends every process started from this test's home (daemons, run scripts).
    void endHomeProcesses();

    std::unique_ptr<integration::Devnet> devnet;
    std::unique_ptr<AppDriver> app;
    QString operatorUuid;
    QString invitation;
    QMap<QString, QString> stored; // what seedStoredSession stored
    QString mainAddress, depositAddress, withdrawAddress;

private:
    QTemporaryDir m_root;
    ScopedEnv m_env;
    QTimer m_watchdog;
    quint16 m_operatorPort = 0;
};
