#pragma once

#include <QByteArray>
#include <QHash>
#include <QHttpServer>
#include <QList>
#include <QUrl>
#include <functional>

// The one HTTP peer of the tests: a QHttpServer on a loopback port answering each path with a
// configured status and body, or with what a handler makes of the request's body (404 for
// paths without either). Records every request.
class StubHttpServer {
public:
    using Handler = std::function<QByteArray(const QByteArray& body)>;
    struct Request {
        QString method;
        QString path;
        QByteArray body;
        QByteArray contentType;
        QByteArray authorization;
        QList<QByteArray> headerNames; // lower case
    };

    StubHttpServer();
    quint16 port() const { return m_port; }
    QUrl url() const;
    // The address of a path, as the settings take it.
    QByteArray url(const QString& path) const;

    void on(const QString& path, const QByteArray& body, int status = 200);
    void on(const QString& path, Handler handler);
    // How many requests asked for the path.
    int count(const QString& path) const;

    QList<Request> requests;

private:
    QHttpServer m_server;
    quint16 m_port = 0;
    struct Reply {
        int status = 200;
        QByteArray body;
        Handler handler;
    };
    QHash<QString, Reply> m_replies;
};
