/*
 * Finds processes by reading their command lines under /proc. The three queries share find(),
 * which walks the numeric entries and hands each argument list to a predicate, so they differ only
 * in what they compare. Each call scans afresh, and a returned pid may have exited by the time the
 * caller uses it.
 */
#include "own_processes.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace {

// argv of a process; empty for a zombie or a process that has gone.
QList<QByteArray> argumentsOf(const QString& pid) {
    QFile file(QStringLiteral("/proc/") + pid + QStringLiteral("/cmdline"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    QByteArray all = file.readAll();
    // Every argument ends with a NUL, so without the chop "a\0b\0" would split into three items,
    // the last one empty.
    if (all.endsWith('\0')) all.chop(1);
    return all.isEmpty() ? QList<QByteArray>() : all.split('\0');
}

template <typename Match> QList<qint64> find(Match match) {
    QList<qint64> found;
    const QString self = QString::number(::getpid());
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        // The calling process is left out, since its own arguments may name the folder too.
        if (!numeric || entry == self) continue;
        const QList<QByteArray> arguments = argumentsOf(entry);
        if (!arguments.isEmpty() && match(arguments)) found.append(pid);
    }
    return found;
}

} // namespace

OwnProcesses::OwnProcesses(const QString& home)
    : m_folder(QDir::cleanPath(home + QStringLiteral("/operator_for_mac"))),
      m_daemon(m_folder + QStringLiteral("/ombrix-operator")),
      m_runScript(m_folder + QStringLiteral("/run.sh")) {}

QList<qint64> OwnProcesses::daemons() const {
    const QByteArray path = QFile::encodeName(m_daemon);
    return find([&](const QList<QByteArray>& argv) { return argv.first() == path; });
}

QList<qint64> OwnProcesses::runScripts() const {
    const QByteArray path = QFile::encodeName(m_runScript);
    // A script run through an interpreter has the interpreter as argv[0] and its own path as
    // argv[1].
    return find([&](const QList<QByteArray>& argv) { return argv.size() > 1 && argv[1] == path; });
}

QList<qint64> OwnProcesses::everything() const {
    const QByteArray folder = QFile::encodeName(m_folder);
    return find([&](const QList<QByteArray>& argv) {
        for (const QByteArray& argument : argv)
            if (argument.contains(folder)) return true;
        return false;
    });
}

bool OwnProcesses::isAlive(qint64 pid) {
    // Other errors, such as EPERM, still mean that the pid exists.
    if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH) return false;
    // A zombie still answers kill(0); it has no command line any more.
    return !argumentsOf(QString::number(pid)).isEmpty();
}
