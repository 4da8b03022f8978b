#include "operator_http_server.h"

#include "auth_cookie.h"
#include "daemon_error.h"
#include "operator_service.h"
#include "request_body.h"

#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QPointer>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ombrix::daemon {

Q_LOGGING_CATEGORY(lcHttp, "operator.http")

namespace {

using Status = QHttpServerResponder::StatusCode;

const QString kPrefix = QStringLiteral("/operator/");

QJsonObject envelope(bool ok, const QString& message, int code, const QJsonValue& data) {
    return {{QStringLiteral("status"), ok},
            {QStringLiteral("message"), message},
            {QStringLiteral("code"), code},
            {QStringLiteral("data"), data.isUndefined() ? QJsonValue(QJsonValue::Null) : data}};
}

QCoro::Task<QJsonValue> ready(QJsonValue value) {
    co_return value;
}

// Runs one request to its end and answers it, unless the client has gone meanwhile.
QCoro::Task<> serve(std::function<QCoro::Task<QJsonValue>(const QJsonObject&)> handler,
                    QByteArray body, std::shared_ptr<QHttpServerResponder> responder,
                    QPointer<QTcpSocket> socket, QString path) {
    QJsonObject reply;
    try {
        const QJsonObject request = parseBody(body);
        const QJsonValue data = co_await handler(request);
        reply = envelope(true, QStringLiteral("success"), 0, data);
        qCInfo(lcHttp).noquote() << path << "ok";
    } catch (const DaemonError& error) {
        reply = envelope(false, error.message(), int(error.code()), QJsonValue::Null);
        qCInfo(lcHttp).noquote() << path << "refused, code" << int(error.code());
    } catch (const std::exception& error) {
        reply = envelope(false, QStringLiteral("internal error"), int(ErrorCode::Internal),
                         QJsonValue::Null);
        qCWarning(lcHttp).noquote() << path << "failed:" << error.what();
    }
    if (!socket || socket->state() != QAbstractSocket::ConnectedState) co_return;
    responder->write(QJsonDocument(reply).toJson(QJsonDocument::Compact),
                     QByteArrayLiteral("application/json"), Status::Ok);
}

} // namespace

OperatorHttpServer::OperatorHttpServer(OperatorService& service, QByteArray token, FaultPlan faults)
    : m_service(service), m_token(std::move(token)), m_faults(std::move(faults)) {
    auto& s = m_service;
    addEndpoint(QStringLiteral("get_public_key"),
                [&s](const QJsonObject&) { return ready(s.publicKey()); });
    addEndpoint(QStringLiteral("set_encrypted_keys"), [&s](const QJsonObject& body) {
        EncryptedKeys keys;
        keys.pegin = requireString(body, QStringLiteral("encrypted_pegin_sk"));
        keys.pegout = requireString(body, QStringLiteral("encrypted_pegout_sk"));
        keys.splitter = requireString(body, QStringLiteral("encrypted_splitter_sk"));
        keys.auth = requireString(body, QStringLiteral("encrypted_auth_sk"));
        return ready(s.setEncryptedKeys(keys));
    });
    addEndpoint(QStringLiteral("stake"), [&s](const QJsonObject&) { return s.stake(); });
    addEndpoint(QStringLiteral("unstake"), [&s](const QJsonObject& body) {
        return s.unstake(requireString(body, QStringLiteral("operator_addr")));
    });
    addEndpoint(QStringLiteral("pause"), [&s](const QJsonObject&) { return s.pause(); });
    addEndpoint(QStringLiteral("resume"), [&s](const QJsonObject&) { return s.resume(); });
    addEndpoint(QStringLiteral("submit_amount_range"), [&s](const QJsonObject& body) {
        optionalWholeNumber(body, QStringLiteral("id"));
        const QString address = requireString(body, QStringLiteral("address"));
        const qint64 maxSupport = requireWholeNumber(body, QStringLiteral("maxSupportAmount"));
        const qint64 minSupport = requireWholeNumber(body, QStringLiteral("minSupportAmount"));
        return s.submitAmountRange(address, maxSupport, minSupport);
    });
    addEndpoint(QStringLiteral("collect_utxos"), [&s](const QJsonObject& body) {
        return s.collectUtxos(requireString(body, QStringLiteral("receiver_address")));
    });

    // The statistics calls carry the operator id (a number, or null before it is known).
    const auto statistics = [this](const QString& name,
                                   std::function<QCoro::Task<QJsonValue>()> run) {
        addEndpoint(name, [run](const QJsonObject& body) {
            optionalWholeNumber(body, QStringLiteral("operator_id"));
            return run();
        });
    };
    statistics(QStringLiteral("earnings"), [&s] { return ready(s.earnings()); });
    statistics(QStringLiteral("processing_stats"), [&s] { return ready(s.processingStats()); });
    statistics(QStringLiteral("address_balance_details"),
               [&s] { return s.addressBalanceDetails(); });
    statistics(QStringLiteral("address_utxo_stats"), [&s] { return ready(s.addressUtxoStats()); });
    statistics(QStringLiteral("pending_pegin_tasks"),
               [&s] { return ready(s.pendingTasks(TaskKind::Pegin)); });
    statistics(QStringLiteral("pending_pegout_tasks"),
               [&s] { return ready(s.pendingTasks(TaskKind::Pegout)); });

    m_server.setMissingHandler([this](const QHttpServerRequest& request,
                                      QHttpServerResponder&& responder) {
        const QString path = request.url().path();
        if (path.startsWith(kPrefix) && !admit(request, responder)) return;
        qCInfo(lcHttp).noquote() << path << "not found";
        responder.write(QJsonDocument(envelope(false, QStringLiteral("no such endpoint: ") + path,
                                               404, QJsonValue::Null))
                            .toJson(QJsonDocument::Compact),
                        QByteArrayLiteral("application/json"), Status::NotFound);
    });
}

QStringList OperatorHttpServer::endpointNames() {
    return {QStringLiteral("get_public_key"),
            QStringLiteral("set_encrypted_keys"),
            QStringLiteral("stake"),
            QStringLiteral("unstake"),
            QStringLiteral("pause"),
            QStringLiteral("resume"),
            QStringLiteral("submit_amount_range"),
            QStringLiteral("collect_utxos"),
            QStringLiteral("earnings"),
            QStringLiteral("processing_stats"),
            QStringLiteral("address_balance_details"),
            QStringLiteral("address_utxo_stats"),
            QStringLiteral("pending_pegin_tasks"),
            QStringLiteral("pending_pegout_tasks")};
}

void OperatorHttpServer::addEndpoint(const QString& name, Handler handler) {
    const QString path = kPrefix + name;
    m_server.route(path, [this, handler = std::move(handler), path, name](
                             const QHttpServerRequest& request, QHttpServerResponder&& responder) {
        if (!admit(request, responder)) return;
        if (request.method() != QHttpServerRequest::Method::Post) {
            qCInfo(lcHttp).noquote() << path << "wrong method";
            responder.write(
                QJsonDocument(envelope(false, path + QStringLiteral(" accepts POST only"), 405,
                                       QJsonValue::Null))
                    .toJson(QJsonDocument::Compact),
                {{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")},
                 {QByteArrayLiteral("Allow"), QByteArrayLiteral("POST")}},
                Status::MethodNotAllowed);
            return;
        }
        if (injectFault(name, responder)) return;
        auto shared = std::make_shared<QHttpServerResponder>(std::move(responder));
        serve(handler, request.body(), shared, QPointer<QTcpSocket>(shared->socket()), path);
    });
}

bool OperatorHttpServer::injectFault(const QString& name, QHttpServerResponder& responder) {
    const FaultPlan::Mode mode = m_faults.at(name);
    if (mode == FaultPlan::Mode::None) return false;
    qCWarning(lcHttp).noquote() << kPrefix + name << "fault injected";
    switch (mode) {
    case FaultPlan::Mode::Exit:
        std::fputs("fault: the daemon ends at this request\n", stderr);
        std::fflush(nullptr);
        std::_Exit(1);
    case FaultPlan::Mode::Hang:
        m_unanswered.append(std::make_shared<QHttpServerResponder>(std::move(responder)));
        break;
    case FaultPlan::Mode::Garbage:
        responder.write(QByteArrayLiteral("<<garbage>> this is not JSON"),
                        QByteArrayLiteral("text/plain"), Status::Ok);
        break;
    case FaultPlan::Mode::Bare:
        responder.write(QByteArrayLiteral("{\"status\":false,\"code\":7,\"data\":null}"),
                        QByteArrayLiteral("application/json"), Status::Ok);
        break;
    case FaultPlan::Mode::None: break;
    }
    return true;
}

bool OperatorHttpServer::admit(const QHttpServerRequest& request,
                               QHttpServerResponder& responder) const {
    QByteArray authorization;
    for (const auto& [name, value] : request.headers()) {
        if (name.compare("authorization", Qt::CaseInsensitive) == 0) authorization = value;
    }
    if (AuthCookie::matches(authorization, m_token)) return true;
    // Never the header itself: a near miss would still leak most of a token.
    qCInfo(lcHttp).noquote() << request.url().path() << "refused:"
                             << (authorization.isEmpty() ? "no bearer token"
                                                         : "wrong bearer token");
    responder.write(QJsonDocument(envelope(false,
                                           QStringLiteral("unauthorized: send the bearer token "
                                                          "from the daemon's cookie file"),
                                           401, QJsonValue::Null))
                        .toJson(QJsonDocument::Compact),
                    QByteArrayLiteral("application/json"), Status::Unauthorized);
    return false;
}

quint16 OperatorHttpServer::listen(quint16 port, const std::function<void()>& whenBound) {
    // Bound first and listening only after whenBound: nobody can connect before it has run.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    auto closeSocket = qScopeGuard([fd] { ::close(fd); });
    const int reuse = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    if (whenBound) whenBound();
    auto tcp = std::make_unique<QTcpServer>();
    if (::listen(fd, SOMAXCONN) != 0 || !tcp->setSocketDescriptor(fd)) return 0;
    closeSocket.dismiss();
    m_server.bind(tcp.release());
    return ntohs(address.sin_port);
}

} // namespace ombrix::daemon
