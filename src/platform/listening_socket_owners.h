#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>

// Who owns the sockets that would take a TCP connection to 127.0.0.1:port, from the
// kernel's socket tables (Linux /proc/net/tcp and tcp6).
class ListeningSocketOwners {
public:
    // The uids of every listener on 127.0.0.1, 0.0.0.0, ::ffff:127.0.0.1 or :: at port.
    static QList<uint> of(quint16 port, const QString& procNet = QStringLiteral("/proc/net"));
    // The same, from one table's text; v6 for the tcp6 table.
    static QList<uint> parse(QByteArrayView table, quint16 port, bool v6);
};
