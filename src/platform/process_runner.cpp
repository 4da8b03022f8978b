#include "platform/process_runner.h"

#include "platform/seam.h"

#include <QProcess>
#include <memory>
#include <qcoro/qcoroprocess.h>

QCoro::Task<ProcessResult> QProcessRunner::run(QString program, QStringList arguments) {
    auto process = std::make_unique<QProcess>();
    process->setProgram(program);
    process->setArguments(arguments);
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->setInputChannelMode(QProcess::ManagedInputChannel);
    process->start();
    const bool started = co_await qCoro(process.get()).waitForStarted(-1);
    if (!started) throw ProcessStartError((program + ": " + process->errorString()).toStdString());
    process->closeWriteChannel();
    co_await qCoro(process.get()).waitForFinished(-1);

    ProcessResult result;
    result.exitCode = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
    result.standardOutput = QString::fromUtf8(process->readAllStandardOutput());
    result.standardError = QString::fromUtf8(process->readAllStandardError());
    co_return result;
}

ProcessRunner& ProcessRunner::instance() {
    return Seam<ProcessRunner, QProcessRunner>::get();
}

void ProcessRunner::setInstance(ProcessRunner* runner) {
    Seam<ProcessRunner, QProcessRunner>::set(runner);
}
