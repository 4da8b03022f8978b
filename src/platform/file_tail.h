#pragma once

#include <QString>
#include <QStringDecoder>

class QFile;

// Follows a text file that grows at its end, as a log does. The first read takes only the
// last lines, found by reading backwards from the end, so a file of any size opens at once;
// later reads take what has been appended since.
class FileTail {
public:
    static constexpr int defaultMaxLines = 10000;
    // Bounds the first read when lines are very long.
    static constexpr qint64 defaultMaxBytes = 16 * 1024 * 1024;

    explicit FileTail(QString path, int maxLines = defaultMaxLines,
                      qint64 maxBytes = defaultMaxBytes);

    struct Chunk {
        QString text;
        // The text replaces whatever was read before: the first read, or the file was cut
        // short or replaced (then its last lines are read again).
        bool restart = false;
    };
    // What is new since the last call. A missing file gives nothing until it appears.
    Chunk read();

    const QString& path() const { return m_path; }
    // Whether the file was there at the last read.
    bool exists() const { return m_exists; }

private:
    Chunk readLastLines(QFile& file, qint64 size);
    qint64 lastLinesStart(QFile& file, qint64 size) const;

    QString m_path;
    int m_maxLines;
    qint64 m_maxBytes;
    qint64 m_offset = -1; // where the next read starts; -1 before the first
    quint64 m_inode = 0;
    bool m_exists = false;
    // Keeps a character that a write split across two reads.
    QStringDecoder m_decoder{QStringDecoder::Utf8};
};
