#pragma once

#include <QVariantMap>
#include <qcoro/qcorotask.h>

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
    // Runs the daemon's run script until it ends; an end that nobody expected brings up
    // the error screen.
    QCoro::Task<> runOperator();
    // Whether a run script started here is still running (its daemon with it).
    bool isOperatorRunning() const { return m_runningScripts > 0; }
    // Ends this user's installed daemon, and nothing else.
    QCoro::Task<> runKillOperator();
    // The same kill, waited for without an event loop: for the application's last moments.
    void killOperatorNow();

private:
    int m_runningScripts = 0;
};
