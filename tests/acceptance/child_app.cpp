/*
 * Runs the acceptance application as a child process and talks to it in lines of JSON. call()
 * writes one command to its standard input and waits for one line of its standard output, so a
 * command and its answer are matched by order alone. Both output buffers live as long as the
 * object and carry over between calls.
 */
#include "child_app.h"

#include <QDeadlineTimer>
#include <QJsonDocument>

#include <signal.h>

ChildApp::ChildApp(const QStringList& arguments, const QProcessEnvironment& environment,
                   const QString& launcher) {
    m_process.setProcessEnvironment(environment);
    const QString program = QStringLiteral(OMBRIX_TEST_ACCEPTANCE_APP);
    // With a launcher, the application's path becomes the launcher's first argument and its own
    // arguments follow.
    if (launcher.isEmpty())
        m_process.start(program, arguments);
    else
        m_process.start(launcher, QStringList{program} + arguments);
    m_process.waitForStarted(10000);
}

ChildApp::~ChildApp() {
    if (m_process.state() == QProcess::NotRunning) return;
    // The end of its input quits the application, which ends the daemon it started.
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(20000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QJsonObject ChildApp::call(const QJsonArray& command, int timeoutMs) {
    if (m_process.state() != QProcess::Running)
        return {{QStringLiteral("ok"), false},
                {QStringLiteral("error"), QStringLiteral("not running")}};
    // Compact JSON holds no raw line break, so the added one marks the end of the command.
    m_process.write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
    for (QDeadlineTimer deadline(timeoutMs); !deadline.hasExpired();) {
        // Searching before reading finds a line that an earlier read already brought in, and the
        // last answer of a child that has just ended.
        const qsizetype end = m_out.indexOf('\n');
        if (end >= 0) {
            const QByteArray line = m_out.left(end);
            // Removes the line break too: for {"ok":true} the break is at 11, so 12 bytes go and
            // later bytes stay.
            m_out.remove(0, end + 1);
            return QJsonDocument::fromJson(line).object();
        }
        if (m_process.state() != QProcess::Running) break;
        // Short waits let the loop check the deadline and the child's state again.
        m_process.waitForReadyRead(50);
        m_out += m_process.readAllStandardOutput();
        m_err += m_process.readAllStandardError();
    }
    return {{QStringLiteral("ok"), false},
            {QStringLiteral("error"),
             QStringLiteral("no answer to ") +
                 QString::fromUtf8(QJsonDocument(command).toJson(QJsonDocument::Compact))}};
}

QString ChildApp::howItEnded() const {
    if (m_process.state() != QProcess::NotRunning) return {};
    return m_process.exitStatus() == QProcess::CrashExit
               ? QStringLiteral("crashed")
               : QStringLiteral("exit code %1").arg(m_process.exitCode());
}

void ChildApp::kill() {
    ::kill(pid_t(m_process.processId()), SIGKILL);
    m_process.waitForFinished(10000);
}

bool ChildApp::signalAndWait(int signal, int timeoutMs) {
    ::kill(pid_t(m_process.processId()), signal);
    return m_process.waitForFinished(timeoutMs);
}

QString ChildApp::log() {
    // Adds what arrived since the last call() to what was already taken.
    m_err += m_process.readAllStandardError();
    return QString::fromUtf8(m_err);
}
