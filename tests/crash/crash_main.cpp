// The crash run: scripts/crash starts it under Xvfb with a private keyring and the daemon lock.
//   crash_run [--rounds N] [--seed S] [--folder DIR]
#include "crash_run.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>

// Turns the command line into CrashRun::Options and the outcome into an exit code: 0 when all
// held, 1 when the run failed, 2 for bad arguments.
int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption rounds(QStringLiteral("rounds"), QStringLiteral("rounds to run"),
                                    QStringLiteral("n"), QStringLiteral("20"));
    const QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("the schedule's seed"),
                                  QStringLiteral("s"));
    const QCommandLineOption folder(QStringLiteral("folder"),
                                    QStringLiteral("where the run keeps its files"),
                                    QStringLiteral("dir"));
    parser.addHelpOption();
    parser.addOptions({rounds, seed, folder});
    parser.process(application);

    CrashRun::Options options;
    bool ok = false;
    options.rounds = parser.value(rounds).toInt(&ok);
    if (!ok || options.rounds < 1 || options.rounds > 100000) {
        std::fprintf(stderr, "crash_run: --rounds must be 1..100000\n");
        return 2;
    }
    // Without --seed, ok keeps the true left by the rounds check, so the test below passes.
    options.seed = parser.isSet(seed) ? parser.value(seed).toUInt(&ok)
                                      : quint32(QDateTime::currentMSecsSinceEpoch() % 1000000);
    if (!ok) {
        std::fprintf(stderr, "crash_run: --seed must be a whole number\n");
        return 2;
    }
    // CrashRun::run() deletes this folder with everything in it before it starts, so --folder must
    // not name one that holds other files.
    options.folder =
        parser.isSet(folder)
            ? QDir(parser.value(folder)).absolutePath()
            : QDir::temp().filePath(QStringLiteral("ombrix-crash-%1").arg(options.seed));
    // run() returns the number of findings. Passed on directly, 256 of them would wrap to exit
    // code 0.
    return CrashRun(options).run() == 0 ? 0 : 1;
}
