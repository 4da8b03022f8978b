#pragma once

#include <QList>
#include <QVariantMap>
#include <coroutine>
#include <qcoro/qcorotask.h>
#include <vector>

// Installs, starts and stops the local operator daemon through child processes.
class BinaryServer {
public:
    static inline const QString successMarker =
        QStringLiteral("OMBRIX OPERATOR SETUP COMPLETED SUCCESSFULLY");

    static BinaryServer& instance();
    // The log the installed daemon writes.
    static QString daemonLogPath();
    // The installed daemon's executable: the only processes the kill ends start with it.
    static QString daemonExecutable();
    // text matched literally inside a POSIX extended regular expression (pkill's).
    static QString extendedRegexLiteral(const QString& text);

    // What the error screen keeps of the run script's output, per stream.
    static constexpr qsizetype outputTail = 64 * 1024;

    // Ends a daemon left by an earlier run, copies the daemon into the home folder and runs
    // its set-up; {"status": bool, "error"?}.
    QCoro::Task<QVariantMap> runScript();
    // Runs the daemon's run script, in a session of its own so that it outlives the
    // application, and watches it until it ends; an end that nobody expected brings up the
    // error screen.
    QCoro::Task<> runOperator();
    // Whether a run script started here since the last logout is still running (its daemon
    // with it).
    bool isOperatorRunning() const;
    // Waits until what a logout ends has ended: the logout itself, its kill, and the run
    // scripts of the session before it. A daemon started earlier would be killed by that kill,
    // or find the old one still holding the port. At most logoutWaitMs: a kill that never ends
    // its daemon (pkill missing) must not hold the start up for good.
    static constexpr int logoutWaitMs = 10 * 1000;
    QCoro::Task<> afterLogout();
    // Ends this user's installed daemon, and nothing else.
    QCoro::Task<> runKillOperator();
    // What the end of the application's process does to the watchers (tests that start the
    // application again in one process): the run scripts started so far run on unwatched.
    void forgetRunScripts();

    // A run script or a kill started or ended, or a logout ended: what waits in afterLogout
    // looks again, each waiter once, from the event loop (never from inside the change).
    void processesChanged();

private:
    struct NextChange;
    bool previousSessionEnding() const;

    QList<quint64> m_scriptEpochs; // the logout epoch each running run script started in
    int m_killsRunning = 0;
    quint64 m_watchGeneration = 0;
    std::vector<std::coroutine_handle<>> m_waiting;
};
