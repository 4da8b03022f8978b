#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QTcpServer>
#include <QUrl>

// An HTTP/1.1 server on a loopback port that answers with scripted raw bytes, so a test can
// choose any status line and reason phrase, or never answer at all, or answer slowly or without
// end. Records every request as received, header names in their original case.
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
    // Every request is sent on to target with this redirect status.
    void redirect(const QUrl& target, int status = 307);
    // Read requests but never answer.
    void stayQuiet() { m_quiet = true; }
    // Speak SOCKS5 first and grant the connection only after ms, then serve HTTP on it: with
    // the client's proxy set to this server, its connection takes that long to stand.
    void connectAfter(int ms) { m_connectAfterMs = ms; }
    // Answer each request only after ms.
    void answerAfter(int ms) { m_answerAfterMs = ms; }
    // A 200 whose JSON body starts at once and then grows by chunkBytes every everyMs, without
    // end.
    void trickle(int everyMs, int chunkBytes);
    // A 200 with a body of totalBytes, written as fast as the client reads it; with
    // announceLength its Content-Length says so up front, otherwise the close ends it.
    void stream(qint64 totalBytes, bool announceLength);
    // The same body in chunks of 64 KiB (Transfer-Encoding: chunked), written as fast as the
    // client reads them.
    void streamChunked(qint64 totalBytes);

    QList<Request> requests;

private:
    enum class Mode { Respond, Trickle, Stream };

    void onConnection();
    void onData(QTcpSocket* socket);
    // The SOCKS5 greeting and CONNECT; true once the connection is granted.
    bool onSocks(QTcpSocket* socket);
    void startTrickle(QTcpSocket* socket);
    void startStream(QTcpSocket* socket);

    QTcpServer m_server;
    QByteArray m_reply;
    bool m_quiet = false;
    int m_answerAfterMs = 0;
    int m_connectAfterMs = -1;
    Mode m_mode = Mode::Respond;
    int m_everyMs = 0;
    int m_chunkBytes = 0;
    qint64 m_totalBytes = 0;
    bool m_announceLength = false;
    bool m_chunked = false;
};
