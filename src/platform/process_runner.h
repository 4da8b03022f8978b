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
    virtual QCoro::Task<ProcessResult> run(QString program, QStringList arguments) = 0;

    static ProcessRunner& instance();
    static void setInstance(ProcessRunner* runner);
};

class QProcessRunner : public ProcessRunner {
public:
    QCoro::Task<ProcessResult> run(QString program, QStringList arguments) override;
};
