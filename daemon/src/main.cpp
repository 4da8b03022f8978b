// ombrix-operator: the reference operator daemon.
#include "auth_cookie.h"
#include "daemon_config.h"
#include "daemon_error.h"
#include "daemon_log.h"
#include "operator_http_server.h"
#include "operator_service.h"
#include "operator_store.h"
#include "rsa_key_pair.h"

#include <QCoreApplication>
#include <QDir>
#include <QLoggingCategory>
#include <QNetworkAccessManager>

#include <csignal>
#include <cstdio>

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

void makeDataDir(const DaemonConfig& config) {
    if (!QDir().mkpath(config.dataDir()))
        throw DaemonError(ErrorCode::Storage, QStringLiteral("cannot create ") + config.dataDir());
}

int initKeys(const DaemonConfig& config) {
    RsaKeyPair::loadOrCreate(config.keyDir());
    printOut(QStringLiteral("RSA key pair ready in ") + config.keyDir());
    return 0;
}

int migrate(const DaemonConfig& config) {
    makeDataDir(config);
    OperatorStore store(config.databasePath());
    const int version = store.migrate();
    printOut(
        QStringLiteral("database schema version %1 at %2").arg(version).arg(config.databasePath()));
    return 0;
}

int serve(QCoreApplication& app, const DaemonConfig& config) {
    installLogHandler();
    if (config.faults.at(QStringLiteral("start")) == FaultPlan::Mode::Exit) {
        printErr(QStringLiteral("fault: the daemon ends before it listens"));
        return 1;
    }
    RsaKeyPair rsa = RsaKeyPair::loadOrCreate(config.keyDir());
    makeDataDir(config);
    OperatorStore store(config.databasePath());
    store.migrate();

    QNetworkAccessManager network;
    OperatorService service(config, std::move(rsa), store, &network);
    const QByteArray token = AuthCookie::newToken();
    OperatorHttpServer server(service, token, config.faults);
    // The cookie is written only once the port is ours (a start that fails on the port leaves
    // the running daemon's cookie alone) and before the first request is served.
    const quint16 port =
        server.listen(config.port, [&config, &token] { AuthCookie::write(config.home, token); });
    if (port == 0) {
        printErr(QStringLiteral("cannot listen on 127.0.0.1:%1 (is another daemon running?)")
                     .arg(config.port));
        return 3;
    }
    if (!config.bridgeProblem.isEmpty())
        qCWarning(lcMain).noquote() << config.bridgeProblem << "- bridge calls will be refused";
    if (!config.explorerProblem.isEmpty())
        qCWarning(lcMain).noquote() << config.explorerProblem << "- balances will be refused";
    service.start();
    // One machine-readable line for whoever started us with --port 0.
    printOut(QStringLiteral("OPERATOR DAEMON LISTENING %1").arg(port));
    qCInfo(lcMain).noquote() << "home" << config.home << "pace" << config.paceSeconds << "s";
    return app.exec();
}

} // namespace

int main(int argc, char** argv) {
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
        printErr(error.message());
    } catch (const std::exception& error) {
        printErr(QString::fromLocal8Bit(error.what()));
    }
    return 1;
}
