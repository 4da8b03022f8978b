#pragma once

#include <QByteArray>
#include <QHash>
#include <QHttpServer>
#include <QList>
#include <QUrl>

// A QHttpServer on a loopback port answering each path with a configured status and body
// (404 for paths without one). Records every request.
class StubHttpServer {
public:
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

    void on(const QString& path, const QByteArray& body, int status = 200);

    QList<Request> requests;

private:
    QHttpServer m_server;
    quint16 m_port = 0;
    struct Reply {
        int status;
        QByteArray body;
    };
    QHash<QString, Reply> m_replies;
};
