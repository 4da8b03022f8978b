/*
 * Turns the command line and the environment into one checked DaemonConfig, or into text for the
 * caller to show. For settings that have both sources a flag wins over its environment variable,
 * and when neither gives a value the default in DaemonConfig stays. A value out of range refuses
 * the whole start. An unusable bridge or explorer URL does not: its problem is stored in the
 * config, and BridgeClient throws it when a request is made.
 */
#include "daemon_config.h"

#include <QCommandLineParser>
#include <QHostAddress>

#include <cmath>

namespace ombrix::daemon {

QString serviceUrlProblem(const QUrl& url, const QString& what) {
    if (url.isEmpty()) return what + QStringLiteral(" URL is not configured");
    if (!url.isValid() || url.host().isEmpty())
        return what + QStringLiteral(" URL is not a valid URL");
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https")) return {};
    if (scheme != QLatin1String("http"))
        return what + QStringLiteral(" URL must use http or https");
    const QString host = url.host();
    const QHostAddress address(host);
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
        (!address.isNull() && address.isLoopback()))
        return {};
    return what + QStringLiteral(" URL must use https unless its host is a loopback address");
}

// The result takes one of three forms: failed with the reason in output, help text in output
// without failed, or a filled config. The limits are checked in every mode, so a bad port also
// stops --init-keys and --migrate.
ParsedArguments parseArguments(const QStringList& arguments, const QProcessEnvironment& env,
                               const QString& binaryDir) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Reference operator daemon: serves the operator REST API on 127.0.0.1."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help."));
    const QCommandLineOption home(QStringLiteral("home"),
                                  QStringLiteral("Folder for keys, data and logs (default: the "
                                                 "folder of the binary)."),
                                  QStringLiteral("dir"));
    const QCommandLineOption port(QStringLiteral("port"),
                                  QStringLiteral("Port on 127.0.0.1 (default 55000; 0 picks a "
                                                 "free port)."),
                                  QStringLiteral("port"));
    const QCommandLineOption pace(QStringLiteral("pace"),
                                  QStringLiteral("Seconds per step of task work (default 3)."),
                                  QStringLiteral("seconds"));
    const QCommandLineOption steps(QStringLiteral("steps"),
                                   QStringLiteral("Steps to work off one task (default 3)."),
                                   QStringLiteral("n"));
    const QCommandLineOption bridge(QStringLiteral("bridge-url"),
                                    QStringLiteral("Bridge JSON-RPC URL (default: "
                                                   "OMBRIX_BRIDGE_URL)."),
                                    QStringLiteral("url"));
    const QCommandLineOption explorer(QStringLiteral("explorer-url"),
                                      QStringLiteral("Explorer API base URL (default: "
                                                     "OMBRIX_EXPLORER_API_URL)."),
                                      QStringLiteral("url"));
    const QCommandLineOption timeout(QStringLiteral("network-timeout-ms"),
                                     QStringLiteral("Time-out of bridge and explorer requests "
                                                    "(default 15000)."),
                                     QStringLiteral("ms"));
    const QCommandLineOption initKeys(QStringLiteral("init-keys"),
                                      QStringLiteral("Create the RSA key pair when missing, "
                                                     "then exit."));
    const QCommandLineOption migrate(QStringLiteral("migrate"),
                                     QStringLiteral("Create or upgrade the database, then exit."));
    parser.addOptions(
        {help, home, port, pace, steps, bridge, explorer, timeout, initKeys, migrate});

    ParsedArguments result;
    // Marks the shared result as failed and returns a copy, so each check can leave in one
    // statement.
    auto refuse = [&](const QString& why) {
        result.failed = true;
        result.output = why;
        return result;
    };
    // The first element is taken as the program's name and skipped, so arguments must include it.
    // Unlike process(), parse() does not exit on an error but leaves that to the caller.
    if (!parser.parse(arguments)) return refuse(parser.errorText());
    if (!parser.positionalArguments().isEmpty())
        return refuse(QStringLiteral("unexpected argument: ") +
                      parser.positionalArguments().constFirst());
    // Help comes after the syntax checks but before the values are looked at: --help with a bad
    // port still prints the help, while --help with an unknown option is refused.
    if (parser.isSet(help)) {
        result.output = parser.helpText();
        return result;
    }
    if (parser.isSet(initKeys) && parser.isSet(migrate))
        return refuse(QStringLiteral("--init-keys and --migrate cannot be combined"));

    DaemonConfig config;
    config.mode = parser.isSet(initKeys)  ? DaemonConfig::Mode::InitKeys
                  : parser.isSet(migrate) ? DaemonConfig::Mode::Migrate
                                          : DaemonConfig::Mode::Serve;
    config.home = parser.isSet(home) ? parser.value(home) : binaryDir;
    if (config.home.isEmpty()) return refuse(QStringLiteral("--home must not be empty"));
    // Paths are built by appending "/auth" and the like, so "/srv/op//" becomes "/srv/op". A lone
    // "/" is kept, as chopping it would leave an empty home.
    while (config.home.size() > 1 && config.home.endsWith(QLatin1Char('/')))
        config.home.chop(1);

    // The application talks to OMBRIX_OPERATOR_PORT when it is set; follow it.
    const QString portText =
        parser.isSet(port) ? parser.value(port) : env.value(QStringLiteral("OMBRIX_OPERATOR_PORT"));
    // An empty text counts as not given. A flag with an empty value therefore hides the
    // environment variable and leaves the default in place.
    if (!portText.isEmpty()) {
        bool ok = false;
        const uint value = portText.toUInt(&ok);
        // The range is checked before the cast to 16 bits, where 65536 would wrap to 0 and
        // silently pick a free port.
        if (!ok || value > 65535)
            return refuse(QStringLiteral("the port must be a number from 0 to 65535"));
        config.port = quint16(value);
    }
    // The application starts the daemon through run.sh without flags: tests that want a quicker
    // daemon set its pace through the environment.
    const QString paceText =
        parser.isSet(pace) ? parser.value(pace) : env.value(QStringLiteral("OMBRIX_OPERATOR_PACE"));
    if (!paceText.isEmpty()) {
        bool ok = false;
        const double value = paceText.toDouble(&ok);
        if (!ok || !std::isfinite(value) || value < 0.01 || value > 3600)
            return refuse(QStringLiteral("--pace must be a number of seconds from 0.01 to 3600"));
        config.paceSeconds = value;
    }
    const QString stepsText = parser.isSet(steps)
                                  ? parser.value(steps)
                                  : env.value(QStringLiteral("OMBRIX_OPERATOR_STEPS"));
    if (!stepsText.isEmpty()) {
        bool ok = false;
        const int value = stepsText.toInt(&ok);
        if (!ok || value < 1 || value > 100)
            return refuse(QStringLiteral("--steps must be a number from 1 to 100"));
        config.stepsPerTask = value;
    }
    // This setting has no environment variable, and here an empty value is refused, since toInt
    // fails on it.
    if (parser.isSet(timeout)) {
        bool ok = false;
        const int value = parser.value(timeout).toInt(&ok);
        if (!ok || value < 1)
            return refuse(QStringLiteral("--network-timeout-ms must be a positive number"));
        config.networkTimeoutMs = value;
    }

    // With neither source set the URL is empty, which the check below reports as not configured.
    config.bridgeUrl = QUrl(parser.isSet(bridge) ? parser.value(bridge)
                                                 : env.value(QStringLiteral("OMBRIX_BRIDGE_URL")));
    config.explorerUrl =
        QUrl(parser.isSet(explorer) ? parser.value(explorer)
                                    : env.value(QStringLiteral("OMBRIX_EXPLORER_API_URL")));
    // The token is read from the environment alone; as a flag it would show in the process list.
    config.bridgeToken = env.value(QStringLiteral("OMBRIX_BRIDGE_TOKEN")).toUtf8();
    // Stored rather than refused, so keys and the database can be set up before the services are
    // configured.
    config.bridgeProblem = serviceUrlProblem(config.bridgeUrl, QStringLiteral("bridge"));
    config.explorerProblem = serviceUrlProblem(config.explorerUrl, QStringLiteral("explorer"));
    const QString refusalText = env.value(QStringLiteral("OMBRIX_OPERATOR_REFUSAL_LOG_MS"));
    if (!refusalText.isEmpty()) {
        bool ok = false;
        const int value = refusalText.toInt(&ok);
        if (!ok || value < 10 || value > 3600000)
            return refuse(QStringLiteral("OMBRIX_OPERATOR_REFUSAL_LOG_MS must be a number of "
                                         "milliseconds from 10 to 3600000"));
        config.refusalLogIntervalMs = value;
    }
    QString faultProblem;
    // No value means the plan was refused, with the reason in faultProblem. An unset variable
    // reaches the parser as an empty string.
    const std::optional<FaultPlan> faults =
        FaultPlan::parse(env.value(QStringLiteral("OMBRIX_OPERATOR_FAULTS")), &faultProblem);
    if (!faults) return refuse(QStringLiteral("OMBRIX_OPERATOR_FAULTS: ") + faultProblem);
    config.faults = *faults;

    // The config is handed over just here, so a refused result never carries a half-filled one.
    result.config = config;
    return result;
}

} // namespace ombrix::daemon
