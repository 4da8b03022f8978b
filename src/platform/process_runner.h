#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>
#include <stdexcept>

struct ProcessResult {
    int exitCode = 0;
    QString standardOutput;
    QString standardError;
};

// How a child runs, beyond its program and arguments.
struct ProcessOptions {
    // Above 0: keeps only the last outputTail bytes of each stream, after a line saying how
    // much was cut (for children that run as long as the daemon).
    qsizetype outputTail = 0;
    // Set in the child's environment on top of the application's own.
    QMap<QString, QString> environment;
    // In a session of its own: it outlives the application, whose quit, terminal hang-up or
    // Ctrl-C never reach it. Its output is read while the application lives.
    bool ownSession = false;
};

// A program that could not be started (missing, not executable).
class ProcessStartError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Runs a program directly (never through a shell) with the application's environment,
// waits for it without blocking the event loop and hands back its whole output.
class ProcessRunner {
public:
    virtual ~ProcessRunner() = default;
    // Throws ProcessStartError when the program cannot be started.
    QCoro::Task<ProcessResult> run(QString program, QStringList arguments) {
        return run(std::move(program), std::move(arguments), ProcessOptions{});
    }
    virtual QCoro::Task<ProcessResult> run(QString program, QStringList arguments,
                                           ProcessOptions options) = 0;

    static ProcessRunner& instance();
    static void setInstance(ProcessRunner* runner);
};

class QProcessRunner : public ProcessRunner {
public:
    using ProcessRunner::run;
    QCoro::Task<ProcessResult> run(QString program, QStringList arguments,
                                   ProcessOptions options) override;
};
