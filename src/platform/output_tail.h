#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// The end of a child's output stream that may run for days: only the last `limit` bytes are
// kept (at most twice that in memory), after a line saying how much came before them.
class OutputTail {
public:
    // 0 keeps everything.
    explicit OutputTail(qsizetype limit = 0) : m_limit(limit) {}

    void append(QByteArrayView bytes);
    // The kept output as UTF-8 text, starting at a whole line when something was cut.
    QString text() const;
    // Bytes dropped from the front so far.
    qint64 cutBytes() const;

private:
    qsizetype m_limit;
    QByteArray m_data;
    qint64 m_cut = 0;
};
