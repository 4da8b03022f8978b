#pragma once

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

class ChildApp;
class DevnetPeer;
class InvariantCheck;
class LifecycleWalk;

// The home folder on a small tmpfs of its own (scripts/home-faults mounts it in a private mount
// namespace): filled before the first start, filled while the operator runs, then read-only.
// Each time the application and the daemon must say what is wrong, lose nothing stored, keep
// running what they can and go on by themselves once the home can be written again.
class HomeFaults {
public:
    struct Options {
        QString mount;  // the tmpfs the home lives on
        QString folder; // outside it: the devnet's state and logs
    };

    explicit HomeFaults(Options options);
    ~HomeFaults();

    // The number of checks that failed.
    int run();

private:
    bool fullBeforeTheFirstStart();
    bool fullWhileRunning();
    bool readOnlyAtStart();

    bool startApp();
    void stopApp();
    QJsonObject call(const QJsonArray& command, int timeoutMs = 60000);
    bool ok(const QJsonArray& command, int timeoutMs = 60000);
    QStringList toasts();
    bool fill();
    void unfill();
    bool remount(bool readOnly);
    // Steps of the walk until the predicate holds (false when a step fails).
    bool walkUntil(const std::function<bool()>& done, int steps = 20);
    int setUpRuns();
    // Until the set-up's loading toast has gone (its retry link may show from before).
    bool waitSetUpEnd();
    void expect(bool condition, const QString& what);
    void checkInvariants(const QString& when);

    Options m_options;
    QString m_home;
    QRandomGenerator m_random{36};
    std::atomic<int> m_place{-1};
    std::unique_ptr<DevnetPeer> m_devnet;
    std::unique_ptr<ChildApp> m_app;
    std::unique_ptr<LifecycleWalk> m_walk;
    std::unique_ptr<InvariantCheck> m_check;
    quint16 m_operatorPort = 0;
    QStringList m_failures;
    QElapsedTimer m_clock;
};
