/*
 * Runs a child process as a coroutine: it prepares a QProcess, awaits its start, closes its input,
 * awaits its end and turns the collected bytes into a ProcessResult. Output flows from the
 * ready-read signals into two OutputTail buffers in the coroutine frame. The runner in use comes
 * from Seam, which a caller can override.
 */
#include "platform/process_runner.h"

#include "platform/output_tail.h"
#include "platform/seam.h"

#include <QProcess>
#include <memory>
#include <qcoro/qcoroprocess.h>
#include <unistd.h>

QCoro::Task<ProcessResult> QProcessRunner::run(QString program, QStringList arguments,
                                               ProcessOptions options) {
    // Read as it arrives, so that neither QProcess nor we hold more than the tail. The tails
    // outlive the process, whose signals reach them.
    OutputTail out(options.outputTail);
    OutputTail err(options.outputTail);
    auto process = std::make_unique<QProcess>();
    QProcess* p = process.get();
    QObject::connect(p, &QProcess::readyReadStandardOutput, p,
                     [p, &out] { out.append(p->readAllStandardOutput()); });
    QObject::connect(p, &QProcess::readyReadStandardError, p,
                     [p, &err] { err.append(p->readAllStandardError()); });
    process->setProgram(program);
    process->setArguments(arguments);
    // An environment set on QProcess replaces the inherited one, so the system's variables are
    // copied first and the given ones laid over them.
    if (!options.environment.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (auto it = options.environment.cbegin(); it != options.environment.cend(); ++it)
            environment.insert(it.key(), it.value());
        process->setProcessEnvironment(environment);
    }
    if (options.ownSession) process->setChildProcessModifier([] { ::setsid(); });
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->setInputChannelMode(QProcess::ManagedInputChannel);
    process->start();
    const bool started = co_await qCoro(process.get()).waitForStarted(-1);
    if (!started) throw ProcessStartError((program + ": " + process->errorString()).toStdString());
    // Gives the child end-of-file on its input, so one that reads it does not wait for ever.
    process->closeWriteChannel();
    co_await qCoro(process.get()).waitForFinished(-1);

    ProcessResult result;
    // A child ended by a signal has no exit code of its own: it gives -1, while a normal exit with
    // 3 gives 3.
    result.exitCode = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
    out.append(process->readAllStandardOutput());
    err.append(process->readAllStandardError());
    result.standardOutput = out.text();
    result.standardError = err.text();
    co_return result;
}

ProcessRunner& ProcessRunner::instance() {
    return Seam<ProcessRunner, QProcessRunner>::get();
}

// Only the pointer is kept: the runner must outlive its use here, and nullptr brings back the real
// one.
void ProcessRunner::setInstance(ProcessRunner* runner) {
    Seam<ProcessRunner, QProcessRunner>::set(runner);
}
