#include "raw_http_server.h"

#include <QTcpSocket>
#include <QTimer>

#include <memory>
#include <utility>

QByteArray RawHttpServer::Request::header(const QByteArray& name, bool* present) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            if (present) *present = true;
            return value;
        }
    }
    if (present) *present = false;
    return {};
}

QList<QByteArray> RawHttpServer::Request::headerNames() const {
    QList<QByteArray> names;
    for (const auto& header : headers)
        names << header.first;
    return names;
}

RawHttpServer::RawHttpServer() {
    respond(200, "OK", "{}");
    m_server.listen(QHostAddress::LocalHost);
    connect(&m_server, &QTcpServer::newConnection, this, &RawHttpServer::onConnection);
}

QUrl RawHttpServer::url(const QString& path) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
}

void RawHttpServer::respond(int status, const QByteArray& reason, const QByteArray& body,
                            const QByteArray& contentType) {
    m_mode = Mode::Respond;
    m_reply = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    if (!contentType.isEmpty() && status != 204) m_reply += "Content-Type: " + contentType + "\r\n";
    if (status != 204) m_reply += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    m_reply += "Connection: close\r\n\r\n";
    if (status != 204) m_reply += body;
}

void RawHttpServer::redirect(const QUrl& target, int status) {
    respond(status, "Temporary Redirect", "{}");
    m_reply.replace("Connection: close\r\n",
                    "Location: " + target.toEncoded() + "\r\nConnection: close\r\n");
}

void RawHttpServer::trickle(int everyMs, int chunkBytes) {
    m_mode = Mode::Trickle;
    m_everyMs = everyMs;
    m_chunkBytes = chunkBytes;
}

void RawHttpServer::stream(qint64 totalBytes, bool announceLength) {
    m_mode = Mode::Stream;
    m_totalBytes = totalBytes;
    m_announceLength = announceLength;
    m_chunked = false;
}

void RawHttpServer::streamChunked(qint64 totalBytes) {
    stream(totalBytes, false);
    m_chunked = true;
}

void RawHttpServer::onConnection() {
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            if (m_connectAfterMs < 0 || onSocks(socket)) onData(socket);
        });
        // A connection the client gave up costs nothing once it is gone.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void RawHttpServer::startTrickle(QTcpSocket* socket) {
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n"
                  "{\"jsonrpc\":\"2.0\",\"result\":\"");
    auto* timer = new QTimer(socket);
    const QByteArray chunk(m_chunkBytes, 'a');
    connect(timer, &QTimer::timeout, socket, [socket, chunk] { socket->write(chunk); });
    timer->start(m_everyMs);
}

void RawHttpServer::startStream(QTcpSocket* socket) {
    QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
    if (m_announceLength) head += "Content-Length: " + QByteArray::number(m_totalBytes) + "\r\n";
    if (m_chunked) head += "Transfer-Encoding: chunked\r\n";
    socket->write(head + "Connection: close\r\n\r\n");
    // Written as the client drains it: the server itself never holds the whole body.
    auto left = std::make_shared<qint64>(m_totalBytes);
    auto ended = std::make_shared<bool>(false);
    const QByteArray chunk(64 * 1024, 'a');
    const auto topUp = [socket, left, ended, chunk, chunked = m_chunked] {
        while (*left > 0 && socket->bytesToWrite() < 4 * chunk.size()) {
            const qint64 n = qMin<qint64>(*left, chunk.size());
            if (chunked) socket->write(QByteArray::number(n, 16) + "\r\n");
            socket->write(chunk.constData(), n);
            if (chunked) socket->write("\r\n");
            *left -= n;
        }
        if (*left == 0 && chunked && !std::exchange(*ended, true)) socket->write("0\r\n\r\n");
        if (*left == 0 && socket->bytesToWrite() == 0) socket->disconnectFromHost();
    };
    connect(socket, &QTcpSocket::bytesWritten, socket, topUp);
    topUp();
}

bool RawHttpServer::onSocks(QTcpSocket* socket) {
    enum Stage { Greeting, Connect, Waiting, Granted };
    const int stage = socket->property("socks").toInt();
    if (stage == Granted) return true;
    if (stage == Waiting) return false;
    QByteArray buffer = socket->property("socksBuffer").toByteArray() + socket->readAll();
    socket->setProperty("socksBuffer", buffer);
    if (stage == Greeting) {
        // VER 5, NMETHODS, METHODS: "no authentication".
        if (buffer.size() < 2 || buffer.size() < 2 + quint8(buffer[1])) return false;
        buffer.remove(0, 2 + quint8(buffer[1]));
        socket->setProperty("socksBuffer", buffer);
        socket->setProperty("socks", Connect);
        socket->write(QByteArray("\x05\x00", 2));
    }
    // VER 5, CONNECT, RSV, ATYP (1 IPv4, 3 name, 4 IPv6), address, port.
    if (buffer.size() < 5) return false;
    const int atyp = quint8(buffer[3]);
    const qsizetype length = 4 + (atyp == 1 ? 4 : atyp == 4 ? 16 : 1 + quint8(buffer[4])) + 2;
    if (buffer.size() < length) return false;
    socket->setProperty("socksBuffer", buffer.mid(length));
    socket->setProperty("socks", Waiting);
    QTimer::singleShot(m_connectAfterMs, socket, [this, socket] {
        socket->setProperty("socks", Granted);
        socket->write(QByteArray("\x05\x00\x00\x01\x00\x00\x00\x00\x00\x00", 10));
        // What came after the request is HTTP already.
        socket->setProperty("buffer", socket->property("socksBuffer").toByteArray());
        if (!socket->property("buffer").toByteArray().isEmpty() || socket->bytesAvailable())
            onData(socket);
    });
    return false;
}

void RawHttpServer::onData(QTcpSocket* socket) {
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    socket->setProperty("buffer", buffer);
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) return;

    Request request;
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.path = requestLine.value(1);
    qsizetype length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon < 0) continue;
        const QByteArray name = lines[i].left(colon).trimmed();
        const QByteArray value = lines[i].mid(colon + 1).trimmed();
        request.headers.append({name, value});
        if (name.compare("content-length", Qt::CaseInsensitive) == 0) length = value.toLongLong();
    }
    if (buffer.size() < headEnd + 4 + length) return;
    request.body = buffer.mid(headEnd + 4, length);
    socket->setProperty("buffer", QByteArray());
    requests.append(request);

    if (m_quiet) return;
    switch (m_mode) {
    case Mode::Trickle: startTrickle(socket); return;
    case Mode::Stream: startStream(socket); return;
    case Mode::Respond: break;
    }
    QTimer::singleShot(m_answerAfterMs, socket, [socket, reply = m_reply] {
        socket->write(reply);
        socket->disconnectFromHost();
    });
}
