/*
 * Answers HTTP requests in-process: no routes are registered, so each request falls to the missing
 * handler, which records it before looking up its path. Requests answered with 404 are therefore
 * counted too.
 */
#include "loopback_server.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>

LoopbackServer::LoopbackServer() {
    m_server.setMissingHandler(
        [this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
            const QString path = request.url().path();
            requests.append({path, request.body()});
            const auto it = m_handlers.constFind(path);
            if (it == m_handlers.cend()) {
                responder.write(QHttpServerResponder::StatusCode::NotFound);
                return;
            }
            responder.write((*it)(request.body()), "application/json",
                            QHttpServerResponder::StatusCode::Ok);
        });
    // Without a port argument the system picks a free one, which url() then builds into addresses.
    m_port = m_server.listen(QHostAddress::LocalHost);
}

QByteArray LoopbackServer::url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path).toUtf8();
}

int LoopbackServer::count(const QString& path) const {
    int n = 0;
    for (const Request& r : requests)
        n += r.path == path;
    return n;
}
