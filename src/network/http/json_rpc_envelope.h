#pragma once

#include <QByteArray>
#include <QString>

// The JSON-RPC 2.0 request every bridge call travels in.
class JsonRpcEnvelope {
public:
    // {"jsonrpc":"2.0","method":method,"params":params,"id":1}, members in that order;
    // params is JSON text (an array or an object).
    static QByteArray build(const QString& method, const QByteArray& params);
};
