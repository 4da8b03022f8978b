#include "stub_http_server.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>

StubHttpServer::StubHttpServer() {
    m_server.setMissingHandler(
        [this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
            Request seen;
            seen.method = request.method() == QHttpServerRequest::Method::Post  ? "POST"
                          : request.method() == QHttpServerRequest::Method::Get ? "GET"
                                                                                : "OTHER";
            seen.path = request.url().path();
            seen.body = request.body();
            for (const auto& [name, value] : request.headers()) {
                seen.headerNames << name.toLower();
                if (name.compare("content-type", Qt::CaseInsensitive) == 0)
                    seen.contentType = value;
                if (name.compare("authorization", Qt::CaseInsensitive) == 0)
                    seen.authorization = value;
            }
            requests.append(seen);

            const auto it = m_replies.constFind(seen.path);
            if (it == m_replies.cend()) {
                responder.write(QHttpServerResponder::StatusCode::NotFound);
                return;
            }
            const QByteArray body = it->handler ? it->handler(seen.body) : it->body;
            responder.write(body, "application/json", QHttpServerResponder::StatusCode(it->status));
        });
    m_port = m_server.listen(QHostAddress::LocalHost);
}

QUrl StubHttpServer::url() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port));
}

QByteArray StubHttpServer::url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path).toUtf8();
}

void StubHttpServer::on(const QString& path, const QByteArray& body, int status) {
    m_replies.insert(path, {status, body, {}});
}

void StubHttpServer::on(const QString& path, Handler handler) {
    m_replies.insert(path, {200, {}, std::move(handler)});
}

int StubHttpServer::count(const QString& path) const {
    int n = 0;
    for (const Request& r : requests)
        n += r.path == path;
    return n;
}
