#pragma once

#include "daemon_config.h"

#include <QCoroTask>
#include <QJsonValue>
#include <QString>

class QNetworkAccessManager;

namespace ombrix::daemon {

// JSON-RPC client of the bridge and reader of the explorer. Every failure is a DaemonError
// whose text is fit for the operator (the token never appears in it). Every request ends: by
// the network time-out, counted from its start however slowly the reply trickles in, or at a
// reply over 8 MiB, which is aborted. Redirects are failures, never followed.
class BridgeClient {
public:
    BridgeClient(const DaemonConfig& config, QNetworkAccessManager* network);

    // The "result" of the call; JSON-RPC errors become BridgeRefused with the bridge's message.
    QCoro::Task<QJsonValue> call(QString method, QJsonValue params);

    // Confirmed balance of an address in satoshis.
    QCoro::Task<qint64> addressBalance(QString address);

private:
    const DaemonConfig& m_config;
    QNetworkAccessManager* m_network;
    int m_nextId = 1;
};

} // namespace ombrix::daemon
