#include "platform/output_tail.h"

void OutputTail::append(QByteArrayView bytes) {
    m_data.append(bytes);
    // Dropping only past twice the limit keeps the copying to once per `limit` bytes.
    if (m_limit > 0 && m_data.size() > 2 * m_limit) {
        const qsizetype drop = m_data.size() - m_limit;
        m_data.remove(0, drop);
        m_cut += drop;
    }
}

qint64 OutputTail::cutBytes() const {
    return m_cut + (m_limit > 0 ? qMax<qsizetype>(0, m_data.size() - m_limit) : 0);
}

QString OutputTail::text() const {
    const qint64 cut = cutBytes();
    if (cut == 0) return QString::fromUtf8(m_data);
    QByteArrayView kept = QByteArrayView(m_data).last(m_limit);
    // Start at the next whole line, or at least at a whole character.
    qsizetype start = kept.indexOf('\n') + 1;
    if (start == 0) {
        while (start < kept.size() && (quint8(kept.at(start)) & 0xC0) == 0x80)
            ++start;
    }
    kept = kept.sliced(start);
    return QStringLiteral("[%1 bytes of earlier output cut]\n").arg(cut + start) +
           QString::fromUtf8(kept);
}
