#pragma once

#include <QByteArray>
#include <QHash>
#include <QHttpServer>
#include <QList>
#include <functional>

// An HTTP server on 127.0.0.1 (any free port) answering POSTs per path with a handler of the
// request body; records every request. Paths without a handler get 404.
class LoopbackServer {
public:
    using Handler = std::function<QByteArray(const QByteArray& body)>;
    struct Request {
        QString path;
        QByteArray body;
    };

    LoopbackServer();
    quint16 port() const { return m_port; }
    QByteArray url(const QString& path) const;
    void on(const QString& path, Handler handler) { m_handlers.insert(path, std::move(handler)); }
    int count(const QString& path) const;

    QList<Request> requests;

private:
    QHttpServer m_server;
    quint16 m_port = 0;
    QHash<QString, Handler> m_handlers;
};
