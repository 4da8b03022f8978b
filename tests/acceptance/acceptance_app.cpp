// The acceptance driver in a process of its own, for what needs one: a kill -9 of the
// application, a keyring of its own, a missing plug-in. Reads one JSON command per line on
// stdin (driver_commands.h) and answers each with one JSON line on stdout; the application's
// log lines go to stderr. Ends at the end of its input, as the application quits.
//   acceptance_app [--korrin-library <library>] [--assets <folder>]
// (not --plugin: QApplication takes that one for itself)
// SIGTERM, SIGINT and SIGHUP end it as they end the application.
#include "app_driver.h"
#include "driver_commands.h"

#include "main/quit_signals.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QJsonDocument>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv) {
    // The answers get a descriptor of their own: whatever else the process prints to its
    // standard output (the plug-in's lines, a library's) goes to stderr, and a stray line can
    // never be read as the answer to a command.
    std::FILE* answers = ::fdopen(::dup(STDOUT_FILENO), "w");
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption plugin(QStringLiteral("korrin-library"),
                                    QStringLiteral("plug-in library"), QStringLiteral("path"));
    const QCommandLineOption assets(QStringLiteral("assets"), QStringLiteral("asset folder"),
                                    QStringLiteral("folder"));
    parser.addOptions({plugin, assets});
    parser.process(application);

    AppDriver driver({parser.value(plugin), parser.value(assets)});
    // As the application: a signal quits, and the daemon runs on.
    QuitSignals quitSignals;
    QObject::connect(&quitSignals, &QuitSignals::received, [] { QCoreApplication::quit(); });
    QObject::connect(&application, &QCoreApplication::aboutToQuit, [&driver] { driver.quit(); });
    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        // A command runs the event loop; the next one waits until it has answered.
        input.setEnabled(false);
        char buffer[4096];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        // Woken for nothing, or interrupted by a signal (a child process ending): read later.
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) {
            input.setEnabled(true);
            return;
        }
        if (got <= 0) {
            std::fprintf(stderr, "acceptance_app: %s, quitting\n",
                         got == 0 ? "end of input" : std::strerror(errno));
            input.setEnabled(false);
            driver.quit();
            QCoreApplication::exit(0);
            return;
        }
        pending.append(buffer, got);
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            const QJsonObject answer =
                DriverCommands::run(driver, QJsonDocument::fromJson(line).array());
            const QByteArray out = QJsonDocument(answer).toJson(QJsonDocument::Compact) + '\n';
            std::fwrite(out.constData(), 1, size_t(out.size()), answers);
            std::fflush(answers);
        }
        input.setEnabled(true);
    });
    return QApplication::exec();
}
