#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QTcpServer>
#include <QUrl>

// An HTTP/1.1 server on a loopback port that answers with scripted raw bytes, so a test can
// choose any status line and reason phrase, or never answer at all. Records every request
// as received, header names in their original case.
class RawHttpServer : public QObject {
public:
    struct Request {
        QByteArray method;
        QByteArray path;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        // Case-insensitive lookup; the bool says whether the header was there.
        QByteArray header(const QByteArray& name, bool* present = nullptr) const;
        QList<QByteArray> headerNames() const;
    };

    RawHttpServer();
    quint16 port() const { return m_server.serverPort(); }
    QUrl url(const QString& path = QStringLiteral("/bridge")) const;

    // Every request gets this status line and body (Connection: close).
    void respond(int status, const QByteArray& reason, const QByteArray& body = {},
                 const QByteArray& contentType = "application/json");
    // Read requests but never answer.
    void stayQuiet() { m_quiet = true; }

    QList<Request> requests;

private:
    void onConnection();
    void onData(QTcpSocket* socket);

    QTcpServer m_server;
    QByteArray m_reply;
    bool m_quiet = false;
};
