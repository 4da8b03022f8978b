#pragma once

#include <QList>
#include <QString>

// The processes of one installed daemon, found by the exact path of their program: the daemon
// itself (its first argument is that path) and the run scripts that started it. Nothing is
// matched by a pattern, so nobody else's process is ever touched.
class OwnProcesses {
public:
    explicit OwnProcesses(const QString& home);

    QString daemonPath() const { return m_daemon; }
    QString runScriptPath() const { return m_runScript; }
    QList<qint64> daemons() const;
    QList<qint64> runScripts() const;
    // Every process whose command line names the installed folder (scripts, daemons, tools).
    QList<qint64> everything() const;
    static bool isAlive(qint64 pid);

private:
    QString m_folder;
    QString m_daemon;
    QString m_runScript;
};
