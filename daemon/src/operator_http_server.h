#pragma once

#include "fault_plan.h"
#include "http_listener.h"
#include "refusal_tally.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

namespace ombrix::daemon {

class OperatorService;

// The operator REST API: every endpoint is a POST under /operator/, answered with the envelope
// {"status","message","code","data"}. Listens on 127.0.0.1 only, and answers only requests
// that carry the run's token from the cookie file (HTTP 401 otherwise, before the body is
// read). The HTTP itself runs on HttpListener's thread with its limits; the endpoints run on
// this (the Qt) thread.
class OperatorHttpServer {
public:
    static constexpr int defaultRefusalLogIntervalMs = 60000;

    OperatorHttpServer(OperatorService& service, QByteArray token, FaultPlan faults = {},
                       int refusalLogIntervalMs = defaultRefusalLogIntervalMs,
                       HttpListener::Limits limits = {});
    ~OperatorHttpServer();

    // The bound port (useful with 0), or 0 when the port cannot be bound. whenBound runs once
    // the port is ours and before anyone can connect; what it throws passes through.
    quint16 listen(quint16 port, const std::function<void()>& whenBound = {});

    static QStringList endpointNames();

private:
    using Handler = std::function<QCoro::Task<QJsonValue>(const QJsonObject& body)>;
    void addEndpoint(const QString& name, Handler handler);

    // On the listener's thread: refuses what has no token, no endpoint or another method.
    std::optional<HttpAnswer> screen(const HttpRequestHead& head);
    void handle(const HttpRequestHead& head, QByteArray body, HttpListener::Reply reply);
    // Misbehaves as the fault plan says for this endpoint; true when the request is done with.
    bool injectFault(const QString& name, HttpListener::Reply& reply);
    void logRefusals();

    OperatorService& m_service;
    QByteArray m_token;
    FaultPlan m_faults;
    QHash<QString, Handler> m_endpoints; // fixed once built; read from both threads
    RefusalTally m_refusals;
    QList<HttpListener::Reply> m_unanswered; // held by the "hang" fault
    QObject m_context;                       // where the endpoints run; outlives the listener
    QTimer m_refusalLog;
    std::unique_ptr<HttpListener> m_listener;
};

} // namespace ombrix::daemon
