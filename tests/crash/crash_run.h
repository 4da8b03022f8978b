#pragma once

#include "crash_place.h"
#include "invariant_check.h"

#include <QElapsedTimer>
#include <QList>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QString>

#include <array>
#include <atomic>
#include <memory>

class ChildApp;
class DevnetPeer;
class LifecycleWalk;

// The whole system killed again and again: the devnet, the daemon and the application under a
// private keyring, driven through an operator's life while a seeded schedule sends SIGKILL to
// the application, the daemon or both; after each kill the killed part starts again and the
// invariants are checked. Prints a table of the kills by place and every finding.
class CrashRun {
public:
    struct Options {
        int rounds = 20;
        quint32 seed = 1;
        QString folder; // the run's home, settings, devnet state and logs
    };

    explicit CrashRun(Options options);
    ~CrashRun();

    // The number of findings (0: every invariant held after every kill).
    int run();

private:
    enum Target { App, Daemon, Both, Targets };
    struct Tally {
        std::array<std::array<int, Targets>, int(CrashPlace::Count)> kills{};
    };

    QProcessEnvironment appEnvironment(const QString& faults) const;
    bool startApp(const QString& faults);
    void stopApp();
    void endDaemons();
    void round(int number);
    void note(int round, const QString& invariant, const QString& detail);
    void saveAppLog(int round);
    void report() const;

    Options m_options;
    QRandomGenerator m_random;
    QString m_home;
    quint16 m_operatorPort = 0;
    std::unique_ptr<DevnetPeer> m_devnet;
    std::unique_ptr<ChildApp> m_app;
    std::atomic<int> m_place{-1};
    std::unique_ptr<LifecycleWalk> m_walk;
    std::unique_ptr<InvariantCheck> m_check;
    Tally m_tally;
    int m_kills = 0;
    int m_roundsRun = 0;
    QStringList m_findings;
    QElapsedTimer m_clock;
};
