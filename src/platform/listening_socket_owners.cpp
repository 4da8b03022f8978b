#include "platform/listening_socket_owners.h"

#include <QFile>

namespace {

constexpr QByteArrayView kListenState = "0A";

// Addresses as the tables print them (each 32-bit word in host order, x86: little-endian)
// that take connections to 127.0.0.1.
bool reachesLoopback(QByteArrayView address, bool v6) {
    if (!v6) return address == "0100007F" || address == "00000000";
    return address == "00000000000000000000000000000000" ||
           address == "0000000000000000FFFF00000100007F" ||
           address == "0000000000000000FFFF000000000000";
}

} // namespace

QList<uint> ListeningSocketOwners::parse(QByteArrayView table, quint16 port, bool v6) {
    QList<uint> uids;
    const QByteArray wantedPort = QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    const QList<QByteArray> lines = table.toByteArray().split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) { // the first line names the columns
        const QList<QByteArray> fields = lines.at(i).simplified().split(' ');
        // sl local rem st tx:rx tr:when retrnsmt uid ...
        if (fields.size() < 8 || fields.at(3) != kListenState) continue;
        const QList<QByteArray> local = fields.at(1).split(':');
        if (local.size() != 2 || local.at(1) != wantedPort) continue;
        if (!reachesLoopback(local.at(0), v6)) continue;
        bool ok = false;
        const uint uid = fields.at(7).toUInt(&ok);
        if (ok) uids.append(uid);
    }
    return uids;
}

QList<uint> ListeningSocketOwners::of(quint16 port, const QString& procNet) {
    QList<uint> uids;
    for (const bool v6 : {false, true}) {
        QFile table(procNet + (v6 ? QStringLiteral("/tcp6") : QStringLiteral("/tcp")));
        // /proc files report size 0: read until the end.
        if (table.open(QIODevice::ReadOnly)) uids += parse(table.readAll(), port, v6);
    }
    return uids;
}
