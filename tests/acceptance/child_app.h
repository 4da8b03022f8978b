#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

// The acceptance driver started as a process of its own (acceptance_app), spoken to through
// driver_commands.h: what a test needs when the application must die by SIGKILL, or run with
// a keyring or a plug-in of its own.
class ChildApp {
public:
    // launcher: a program that runs acceptance_app with its arguments (a private keyring), or
    // empty to start it directly in this test's environment.
    explicit ChildApp(
        const QStringList& arguments = {},
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
        const QString& launcher = {});
    ~ChildApp();

    bool isRunning() const { return m_process.state() == QProcess::Running; }
    qint64 pid() const { return m_process.processId(); }
    // How it ended: "exit code N" or "crashed" ("" while it runs).
    QString howItEnded() const;
    // One command and its answer; {"ok": false, "error": ...} when the child did not answer.
    QJsonObject call(const QJsonArray& command, int timeoutMs = 60000);
    bool ok(const QJsonArray& command, int timeoutMs = 60000) {
        return call(command, timeoutMs).value(QStringLiteral("ok")).toBool();
    }
    // The application dies at once, as under kill -9; nothing of its own ending runs.
    void kill();
    // A signal as the desktop or a user sends it; true once the child has ended.
    bool signalAndWait(int signal, int timeoutMs = 20000);
    // Everything the child wrote to stderr: the application's log lines.
    QString log();

private:
    QProcess m_process;
    QByteArray m_out;
    QByteArray m_err;
};
