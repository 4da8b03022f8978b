#pragma once

#include <QCoroTask>
#include <QHash>
#include <QHttpServer>
#include <QJsonObject>
#include <QJsonValue>

#include <functional>

namespace ombrix::daemon {

class OperatorService;

// The operator REST API: every endpoint is a POST under /operator/, answered with the envelope
// {"status","message","code","data"}. Listens on 127.0.0.1 only.
class OperatorHttpServer {
public:
    explicit OperatorHttpServer(OperatorService& service);

    // The bound port (useful with 0), or 0 when the port cannot be bound.
    quint16 listen(quint16 port);

    static QStringList endpointNames();

private:
    using Handler = std::function<QCoro::Task<QJsonValue>(const QJsonObject& body)>;
    void addEndpoint(const QString& name, Handler handler);

    OperatorService& m_service;
    QHttpServer m_server;
};

} // namespace ombrix::daemon
