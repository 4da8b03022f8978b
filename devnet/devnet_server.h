#pragma once

#include "bridge_rpc.h"

#include <QByteArray>
#include <QFile>
#include <QHttpServer>
#include <QObject>
#include <QString>
#include <QTimer>

class QHttpServerRequest;

namespace devnet {

class DevnetState;

// Serves the devnet on 127.0.0.1: the bridge's JSON-RPC at /bridge, the explorer's address
// API, the price API and the transaction page. Owns the pace timer and the optional saving.
class DevnetServer : public QObject {
    Q_OBJECT
public:
    // token opens the bridge's methods; adminToken opens the admin methods (the scenario
    // controls) as well. An empty admin token opens nothing.
    DevnetServer(DevnetState& state, QByteArray token, QByteArray adminToken,
                 QObject* parent = nullptr);

    // Listens on loopback only; 0 picks a free port. Returns the port, 0 on failure.
    quint16 listen(quint16 port);

    // Seconds per step of the stake and unstake walks; 0 stops the timer.
    void setPace(double seconds);
    // Saves the state as JSON to this file after every change; empty turns saving off.
    void setStatePath(const QString& path) { m_statePath = path; }
    bool saveState(QString* error = nullptr);
    // Appends every request (method, path and body, never the headers) to this file (mode
    // 0600), so a test can see everything the devnet was sent. False when the file cannot be
    // opened.
    bool setRequestLog(const QString& path);

Q_SIGNALS:
    void invitationCreated(const QString& code);

private:
    QHttpServerResponse respond(const QHttpServerRequest& request);
    QHttpServerResponse bridge(const QHttpServerRequest& request);
    QHttpServerResponse explorerAddress(const QString& address) const;
    QHttpServerResponse prices() const;
    QHttpServerResponse transactionPage(const QString& hash) const;
    enum class Access { None, Bridge, Admin };
    Access access(const QHttpServerRequest& request) const;
    void saveIfChanged();

    DevnetState& m_state;
    BridgeRpc m_rpc;
    QByteArray m_token;
    QByteArray m_adminToken;
    QHttpServer m_server;
    QTimer m_pace;
    QString m_statePath;
    QFile m_requestLog;
    quint64 m_savedRevision = 0;
};

} // namespace devnet
