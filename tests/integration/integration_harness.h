#pragma once

#include "wait_until.h"

#include <QJsonValue>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariantMap>

#include <functional>
#include <string>

// Peers as real processes for the whole-system tests: the devnet, the daemon started
// directly, and the few process and port helpers the tests need.
class ScopedEnv;

namespace integration {

// The tests' one wait (tests/support/wait_until.h).
using ::waitUntil;

// The staged asset folder of this build, with a trailing "/".
QString assetFolder();
// The daemon's file name, assembled so that no test file holds it whole.
QString daemonFileName();

// A result map as compact JSON, for failure messages.
std::string describe(const QVariantMap& map);

// A loopback port that was free a moment ago.
quint16 freePort();
// Whether something accepts connections on 127.0.0.1:port.
bool portAccepts(quint16 port);

// Runs the event loop for a while (what is due is delivered, nothing is waited for).
void settle(int ms);

// Points the application's bridge, explorer and price settings at one base URL (the devnet,
// or a closed port) and makes the bridge client read them again.
void pointServicesAt(ScopedEnv& env, const QString& baseUrl);

// Processes of this user whose command line contains every given text.
QList<qint64> processesMatching(const QStringList& texts);
QString commandLine(qint64 pid);
void killProcess(qint64 pid);

// The session's three keys and addresses from a fixed public phrase, as the wallet flows
// derive them.
void deriveSessionKeys();
// Registers the session's operator with the invitation and keeps its identifier and the code
// in the session. The bridge's reply; the identifier stays empty when registering failed.
QVariantMap registerOperator(const QString& invitation);
// OpenHome's hand-over: the daemon's public key, the three keys encrypted under it,
// set_encrypted_keys. The result map of the last call.
QVariantMap handOverKeys();

// ombrix-devnet on a free port with one invitation code. At pace 0 it steps only through
// admin_advance, else once per pace seconds.
class Devnet {
public:
    // requestLog: a file the devnet appends every request it receives to.
    explicit Devnet(const QString& token, double paceSeconds = 0, const QString& requestLog = {});
    ~Devnet();

    bool started() const { return m_port != 0; }
    qint64 pid() const { return m_process.processId(); }
    quint16 port() const { return m_port; }
    QString baseUrl() const;
    QString invitation() const { return m_invitation; }
    QString output();

    // One JSON-RPC call at /bridge; the "result", or an undefined value (and a test
    // failure) for an error reply.
    QJsonValue rpc(const QString& method, const QJsonValue& params);

private:
    QProcess m_process;
    QString m_adminToken = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QByteArray m_output;
    quint16 m_port = 0;
    QString m_invitation;
};

// The daemon binary from the staged asset folder, started directly on the given port.
class DirectDaemon {
public:
    DirectDaemon(const QString& home, quint16 port, const QStringList& extraArgs);
    ~DirectDaemon();

    bool started() const { return m_listening; }
    qint64 pid() const { return m_process.processId(); }
    QString output();

private:
    QProcess m_process;
    QByteArray m_output;
    bool m_listening = false;
};

} // namespace integration
