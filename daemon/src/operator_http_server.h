#pragma once

#include "fault_plan.h"

#include <QCoroTask>
#include <QHash>
#include <QHttpServer>
#include <QJsonObject>
#include <QJsonValue>

#include <functional>
#include <memory>

namespace ombrix::daemon {

class OperatorService;

// The operator REST API: every endpoint is a POST under /operator/, answered with the envelope
// {"status","message","code","data"}. Listens on 127.0.0.1 only, and answers only requests
// that carry the run's token from the cookie file (HTTP 401 otherwise).
class OperatorHttpServer {
public:
    OperatorHttpServer(OperatorService& service, QByteArray token, FaultPlan faults = {});

    // The bound port (useful with 0), or 0 when the port cannot be bound. whenBound runs once
    // the port is ours and before anyone can connect; what it throws passes through.
    quint16 listen(quint16 port, const std::function<void()>& whenBound = {});

    static QStringList endpointNames();

private:
    using Handler = std::function<QCoro::Task<QJsonValue>(const QJsonObject& body)>;
    void addEndpoint(const QString& name, Handler handler);

    // Answers 401 and returns false when the request lacks the token.
    bool admit(const QHttpServerRequest& request, QHttpServerResponder& responder) const;
    // Misbehaves as the fault plan says for this endpoint; true when the request is done with.
    bool injectFault(const QString& name, QHttpServerResponder& responder);

    OperatorService& m_service;
    QByteArray m_token;
    FaultPlan m_faults;
    QList<std::shared_ptr<QHttpServerResponder>> m_unanswered; // held by the "hang" fault
    QHttpServer m_server;
};

} // namespace ombrix::daemon
