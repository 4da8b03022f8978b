#pragma once

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>
#include <stdexcept>

struct ProcessResult {
    int exitCode = 0;
    QString standardOutput;
    QString standardError;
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
        return run(std::move(program), std::move(arguments), 0);
    }
    // With outputTail above 0, keeps only the last outputTail bytes of each stream, after a
    // line saying how much was cut: for children that run as long as the daemon.
    virtual QCoro::Task<ProcessResult> run(QString program, QStringList arguments,
                                           qsizetype outputTail) = 0;

    static ProcessRunner& instance();
    static void setInstance(ProcessRunner* runner);
};

class QProcessRunner : public ProcessRunner {
public:
    using ProcessRunner::run;
    QCoro::Task<ProcessResult> run(QString program, QStringList arguments,
                                   qsizetype outputTail) override;
};
