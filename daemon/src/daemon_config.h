#pragma once

#include "fault_plan.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace ombrix::daemon {

struct DaemonConfig {
    enum class Mode { Serve, InitKeys, Migrate };

    Mode mode = Mode::Serve;
    QString home;
    quint16 port = 55000;   // 0: any free port, printed at start
    double paceSeconds = 3; // one step of the task work
    int stepsPerTask = 3;
    int fetchMax = 4; // tasks held at once
    int networkTimeoutMs = 15000;

    QUrl bridgeUrl;
    QByteArray bridgeToken; // from the environment only: command lines are world-readable
    QUrl explorerUrl;
    // Why a service cannot be used ("" when it can); calls to it are refused with this text.
    QString bridgeProblem;
    QString explorerProblem;
    FaultPlan faults; // from OMBRIX_OPERATOR_FAULTS; empty in normal use
    // How often the count of refused requests is logged (OMBRIX_OPERATOR_REFUSAL_LOG_MS).
    int refusalLogIntervalMs = 60000;

    QString keyDir() const { return home + QStringLiteral("/keys"); }
    QString dataDir() const { return home + QStringLiteral("/data"); }
    QString databasePath() const { return dataDir() + QStringLiteral("/operator.db"); }
    QString logPath() const { return home + QStringLiteral("/.logs/virad-operator/operator.log"); }
};

struct ParsedArguments {
    std::optional<DaemonConfig> config; // empty when the program should stop at once
    QString output;                     // help text, or the reason the arguments were refused
    bool failed = false;
};

// Flags override the environment (OMBRIX_BRIDGE_URL, OMBRIX_BRIDGE_TOKEN,
// OMBRIX_EXPLORER_API_URL, OMBRIX_OPERATOR_PACE, OMBRIX_OPERATOR_STEPS); the home folder
// defaults to the binary's folder. OMBRIX_OPERATOR_REFUSAL_LOG_MS is for tests.
ParsedArguments parseArguments(const QStringList& arguments, const QProcessEnvironment& env,
                               const QString& binaryDir);

// "" when the URL may be used: https anywhere, plain http only on a loopback host.
QString serviceUrlProblem(const QUrl& url, const QString& what);

} // namespace ombrix::daemon
