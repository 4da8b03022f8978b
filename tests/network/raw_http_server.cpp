/*
 * Collects the bytes of each loopback connection until a request is complete, records it, then
 * sends the prepared reply and closes. Connections lead from onConnection() to onData(), which
 * sends whatever respond() last built, so a reply must be set before the request arrives.
 * Everything runs on Qt signals and needs a running event loop.
 */
#include "raw_http_server.h"

#include <QTcpSocket>

// The first match wins. A missing header and an empty one both return an empty value, so only the
// flag tells them apart.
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

// A 204 carries no body, so its content headers and any body passed in are dropped.
void RawHttpServer::respond(int status, const QByteArray& reason, const QByteArray& body,
                            const QByteArray& contentType) {
    m_reply = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    if (!contentType.isEmpty() && status != 204) m_reply += "Content-Type: " + contentType + "\r\n";
    if (status != 204) m_reply += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    m_reply += "Connection: close\r\n\r\n";
    if (status != 204) m_reply += body;
}

void RawHttpServer::onConnection() {
    // One signal may stand for several waiting connections, so the queue is drained.
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onData(socket); });
    }
}

void RawHttpServer::onData(QTcpSocket* socket) {
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    // A request may arrive in pieces, so each socket keeps its own unfinished bytes.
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
    // With the head ending at 100 and a length of 20, 124 bytes are needed; without Content-Length
    // the head is enough.
    if (buffer.size() < headEnd + 4 + length) return;
    request.body = buffer.mid(headEnd + 4, length);
    socket->setProperty("buffer", QByteArray());
    requests.append(request);

    if (m_quiet) return;
    socket->write(m_reply);
    socket->disconnectFromHost();
}
