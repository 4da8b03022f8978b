// ombrix-operator: the reference operator daemon.
#include "auth_cookie.h"
#include "daemon_config.h"
#include "daemon_error.h"
#include "daemon_log.h"
#include "operator_http_server.h"
#include "operator_service.h"
#include "operator_store.h"
#include "private_files.h"
#include "rsa_key_pair.h"

#include <QCoreApplication>
#include <QDir>
#include <QLoggingCategory>
#include <QNetworkAccessManager>

#include <csignal>
#include <cstdio>
#include <sys/stat.h>

using namespace ombrix::daemon;

namespace {

Q_LOGGING_CATEGORY(lcMain, "operator.main")

void printOut(const QString& text) {
    std::fputs(text.toUtf8().constData(), stdout);
    std::fputs("\n", stdout);
    std::fflush(stdout);
}

void printErr(const QString& text) {
    std::fputs(text.toUtf8().constData(), stderr);
    std::fputs("\n", stderr);
    std::fflush(stderr);
}

// The database's folder and file are the owner's alone, also when an earlier run made them
// under a looser umask.
void openDataDir(const DaemonConfig& config) {
    ensurePrivateFolder(config.dataDir());
    restrictFile(config.databasePath());
}

int initKeys(const DaemonConfig& config) {
    ensurePrivateFolder(config.keyDir());
    RsaKeyPair::loadOrCreate(config.keyDir());
    printOut(QStringLiteral("RSA key pair ready in ") + config.keyDir());
    return 0;
}

int migrate(const DaemonConfig& config) {
    openDataDir(config);
    OperatorStore store(config.databasePath());
    restrictFile(config.databasePath());
    const int version = store.migrate();
    printOut(
        QStringLiteral("database schema version %1 at %2").arg(version).arg(config.databasePath()));
    return 0;
}

int serve(QCoreApplication& app, const DaemonConfig& config) {
    // The daemon writes its own log (rotated by size); its output also goes to stdout.
    installLogHandler(config.logPath());
    if (config.faults.at(QStringLiteral("start")) == FaultPlan::Mode::Exit) {
        printLine(QStringLiteral("fault: the daemon ends before it listens"), stderr);
        return 1;
    }
    ensurePrivateFolder(config.keyDir());
    RsaKeyPair rsa = RsaKeyPair::loadOrCreate(config.keyDir());
    openDataDir(config);
    OperatorStore store(config.databasePath());
    store.migrate();
    restrictFile(config.databasePath());

    QNetworkAccessManager network;
    OperatorService service(config, std::move(rsa), store, &network);
    const QByteArray token = AuthCookie::newToken();
    OperatorHttpServer server(service, token, config.faults, config.refusalLogIntervalMs);
    // The cookie is written only once the port is ours (a start that fails on the port leaves
    // the running daemon's cookie alone) and before the first request is served.
    const quint16 port =
        server.listen(config.port, [&config, &token] { AuthCookie::write(config.home, token); });
    if (port == 0) {
        printLine(QStringLiteral("cannot listen on 127.0.0.1:%1 (is another daemon running?)")
                      .arg(config.port),
                  stderr);
        return 3;
    }
    if (!config.bridgeProblem.isEmpty())
        qCWarning(lcMain).noquote()
            << logText(config.bridgeProblem) << "- bridge calls will be refused";
    if (!config.explorerProblem.isEmpty())
        qCWarning(lcMain).noquote()
            << logText(config.explorerProblem) << "- balances will be refused";
    service.start();
    // One machine-readable line for whoever started us with --port 0.
    printLine(QStringLiteral("OPERATOR DAEMON LISTENING %1").arg(port));
    qCInfo(lcMain).noquote() << "home" << logText(config.home) << "pace" << config.paceSeconds
                             << "s";
    return app.exec();
}

} // namespace

int main(int argc, char** argv) {
    // Keys, data, cookie and log are the owner's alone, whatever umask the daemon inherits.
    ::umask(077);
    QCoreApplication app(argc, argv);
    // A vanished log reader must not kill the daemon mid-write.
    std::signal(SIGPIPE, SIG_IGN);

    const ParsedArguments parsed = parseArguments(
        app.arguments(), QProcessEnvironment::systemEnvironment(), app.applicationDirPath());
    if (!parsed.config) {
        if (parsed.failed) {
            printErr(parsed.output);
            return 2;
        }
        printOut(parsed.output);
        return 0;
    }
    const DaemonConfig& config = *parsed.config;
    try {
        switch (config.mode) {
        case DaemonConfig::Mode::InitKeys: return initKeys(config);
        case DaemonConfig::Mode::Migrate: return migrate(config);
        case DaemonConfig::Mode::Serve: return serve(app, config);
        }
    } catch (const DaemonError& error) {
        printLine(error.message(), stderr);
    } catch (const std::exception& error) {
        printLine(QString::fromLocal8Bit(error.what()), stderr);
    }
    return 1;
}
