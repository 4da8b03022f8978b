/*
 * Turns requests under /operator/ into calls on OperatorService and sends each result back in a
 * JSON envelope. The constructor fills the endpoint table and then builds the listener around
 * three callbacks; listen() binds the loopback socket and hands it over. A request's head goes
 * through screen(), and what passes reaches handle(), which applies a planned fault or starts the
 * serve() coroutine. Refusals made before an endpoint runs are tallied and logged in bulk by a
 * timer, while errors thrown by an endpoint are logged one by one in serve().
 */
#include "operator_http_server.h"

#include "auth_cookie.h"
#include "daemon_error.h"
#include "daemon_log.h"
#include "operator_service.h"
#include "request_body.h"

#include <QJsonDocument>
#include <QLoggingCategory>
#include <QScopeGuard>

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

// Serves both to recognise an operator path and to cut the endpoint name out of it:
// "/operator/stake" gives "stake", the key in m_endpoints.
const QString kPrefix = QStringLiteral("/operator/");
const QByteArray kJson = QByteArrayLiteral("application/json");

// Undefined data is turned into null because a QJsonObject drops a member whose value is
// undefined, and callers would then find no "data" at all.
QJsonObject envelope(bool ok, const QString& message, int code, const QJsonValue& data) {
    return {{QStringLiteral("status"), ok},
            {QStringLiteral("message"), message},
            {QStringLiteral("code"), code},
            {QStringLiteral("data"), data.isUndefined() ? QJsonValue(QJsonValue::Null) : data}};
}

HttpAnswer jsonAnswer(int status, const QJsonObject& object) {
    return {status, kJson, QJsonDocument(object).toJson(QJsonDocument::Compact), {}};
}

// Repeats the HTTP status as the envelope's code, so a 404 carries code 404. Errors thrown by an
// endpoint take the other way through serve(): HTTP 200 with the ErrorCode inside.
HttpAnswer refusal(int status, const QString& message) {
    return jsonAnswer(status, envelope(false, message, status, QJsonValue::Null));
}

// Lets endpoints that finish at once share the Handler type with those that wait for the bridge.
// The value is computed before this coroutine starts, so a throwing service call surfaces while
// the handler is being called, still inside the try block of serve().
QCoro::Task<QJsonValue> ready(QJsonValue value) {
    co_return value;
}

// Runs one request to its end and answers it.
QCoro::Task<> serve(std::function<QCoro::Task<QJsonValue>(const QJsonObject&)> handler,
                    QByteArray body, HttpListener::Reply reply, QString path) {
    // The parameters are taken by value because handle() has returned by the time a suspended
    // handler resumes; references would dangle. One of the three branches below fills the answer,
    // so the reply is called in one place.
    QJsonObject answer;
    try {
        const QJsonObject request = parseBody(body);
        const QJsonValue data = co_await handler(request);
        answer = envelope(true, QStringLiteral("success"), 0, data);
        qCInfo(lcHttp).noquote() << path << "ok";
    } catch (const DaemonError& error) {
        // A DaemonError is meant for the caller, so its message and code go out unchanged. The
        // text of other exceptions goes to the log only, and the caller reads "internal error".
        answer = envelope(false, error.message(), int(error.code()), QJsonValue::Null);
        qCInfo(lcHttp).noquote() << path << "refused, code" << int(error.code());
    } catch (const std::exception& error) {
        answer = envelope(false, QStringLiteral("internal error"), int(ErrorCode::Internal),
                          QJsonValue::Null);
        qCWarning(lcHttp).noquote() << path << "failed:" << logText(QByteArray(error.what()));
    }
    // The HTTP status is 200 for failures too; a caller has to look at "status" and "code" in the
    // envelope.
    reply(jsonAnswer(200, answer));
}

} // namespace

// The table must be complete before the listener exists, since the listener's thread reads it
// without a lock.
OperatorHttpServer::OperatorHttpServer(OperatorService& service, QByteArray token, FaultPlan faults,
                                       int refusalLogIntervalMs, HttpListener::Limits limits)
    : m_service(service), m_token(std::move(token)), m_faults(std::move(faults)) {
    // The handlers capture this reference, which names the service itself and not the local, so
    // they stay valid after the constructor as long as the service lives.
    auto& s = m_service;
    addEndpoint(QStringLiteral("get_public_key"),
                [&s](const QJsonObject&) { return ready(s.publicKey()); });
    // All four members are read before the service is called, so it gets a full set or nothing.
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
    // The id is read but not passed on. The service takes the maximum before the minimum; both are
    // qint64, so the compiler would not notice a swap.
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
        // The operator_id is read and then dropped: the service answers for the keys it holds, not
        // for the id sent.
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

    m_refusalLog.setInterval(refusalLogIntervalMs);
    // With m_context as the receiver, logRefusals() runs on the endpoints' thread, although the
    // refusals are noted on the listener's.
    QObject::connect(&m_refusalLog, &QTimer::timeout, &m_context, [this] { logRefusals(); });
    m_refusalLog.start();
    // Built last, because its callbacks use the endpoint table and the tally.
    m_listener = std::make_unique<HttpListener>(
        &m_context, limits, [this](const HttpRequestHead& head) { return screen(head); },
        [this](const HttpRequestHead& head, QByteArray body, HttpListener::Reply reply) {
            handle(head, std::move(body), std::move(reply));
        },
        [this](int status, const char* reason) { m_refusals.note(status, reason); });
}

// A second list of the names given to addEndpoint() in the constructor; a new endpoint has to be
// entered in both.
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

// Members are destroyed in reverse order of declaration, so the listener goes first, while the
// table, tally and context its callbacks use still exist.
OperatorHttpServer::~OperatorHttpServer() = default;

// A name added twice keeps the later handler, as QHash::insert replaces the value.
void OperatorHttpServer::addEndpoint(const QString& name, Handler handler) {
    m_endpoints.insert(name, std::move(handler));
}

// Returns the refusal, or nullopt to let the request pass. The token is checked before the name,
// so a caller without it cannot learn which endpoints exist: "/operator/nope" gets 401 without the
// token and 404 with it. A path outside the prefix gets 404 either way.
std::optional<HttpAnswer> OperatorHttpServer::screen(const HttpRequestHead& head) {
    const bool operatorPath = head.path.startsWith(kPrefix);
    // Never the header itself in the log: a near miss would still leak most of a token.
    if (operatorPath && !AuthCookie::matches(head.authorization, m_token)) {
        m_refusals.note(401,
                        head.authorization.isEmpty() ? "no bearer token" : "wrong bearer token");
        return refusal(401, QStringLiteral("unauthorized: send the bearer token from the "
                                           "daemon's cookie file"));
    }
    if (!operatorPath || !m_endpoints.contains(head.path.mid(kPrefix.size()))) {
        m_refusals.note(404, "no such endpoint");
        return refusal(404, QStringLiteral("no such endpoint: ") + head.path);
    }
    if (head.method != "POST") {
        m_refusals.note(405, "not a POST");
        HttpAnswer answer = refusal(405, head.path + QStringLiteral(" accepts POST only"));
        // HTTP requires a 405 answer to list the accepted methods in Allow.
        answer.headers.append({QByteArrayLiteral("Allow"), QByteArrayLiteral("POST")});
        return answer;
    }
    return std::nullopt;
}

void OperatorHttpServer::handle(const HttpRequestHead& head, QByteArray body,
                                HttpListener::Reply reply) {
    const QString name = head.path.mid(kPrefix.size());
    // On true the reply has been used or moved away, so it must not be touched again.
    if (injectFault(name, reply)) return;
    // The handler is copied out of the table into the coroutine. The returned task is dropped on
    // purpose: a QCoro task starts at once and runs on without its owner.
    serve(m_endpoints.value(name), std::move(body), std::move(reply), head.path);
}

void OperatorHttpServer::logRefusals() {
    // Taking the line starts a new tally; a quiet interval gives an empty line and logs nothing.
    const QString line = m_refusals.take();
    if (!line.isEmpty())
        qCInfo(lcHttp).noquote() << line << "in the last" << m_refusalLog.interval() / 1000.0
                                 << "s";
}

bool OperatorHttpServer::injectFault(const QString& name, HttpListener::Reply& reply) {
    const FaultPlan::Mode mode = m_faults.at(name);
    if (mode == FaultPlan::Mode::None) return false;
    qCWarning(lcHttp).noquote() << kPrefix + name << "fault injected";
    switch (mode) {
    case FaultPlan::Mode::Exit:
        printLine(QStringLiteral("fault: the daemon ends at this request"), stderr);
        // _Exit() runs no destructors and need not flush stdio, so buffered output is written out
        // first.
        std::fflush(nullptr);
        std::_Exit(1);
    // Keeping the reply uncalled for the server's lifetime leaves the client waiting.
    case FaultPlan::Mode::Hang: m_unanswered.append(std::move(reply)); break;
    case FaultPlan::Mode::Garbage:
        reply({200,
               QByteArrayLiteral("text/plain"),
               QByteArrayLiteral("<<garbage>> this is not JSON"),
               {}});
        break;
    case FaultPlan::Mode::Bare:
        // Well-formed JSON, but without the "message" member a normal envelope has.
        reply({200, kJson, QByteArrayLiteral("{\"status\":false,\"code\":7,\"data\":null}"), {}});
        break;
    case FaultPlan::Mode::None: break;
    }
    return true;
}

quint16 OperatorHttpServer::listen(quint16 port, const std::function<void()>& whenBound) {
    // Bound first and listening only after whenBound: nobody can connect before it has run.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    // Closes the socket on each early return below, and also when whenBound throws.
    auto closeSocket = qScopeGuard([fd] { ::close(fd); });
    const int reuse = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port 0 lets the kernel choose. getsockname() then overwrites the address with the real port,
    // which is what the caller gets back.
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    if (whenBound) whenBound();
    if (::listen(fd, SOMAXCONN) != 0 || !m_listener->serve(fd)) return 0;
    // Only after serve() has accepted the descriptor does this function give up closing it.
    closeSocket.dismiss();
    return ntohs(address.sin_port);
}

} // namespace ombrix::daemon
