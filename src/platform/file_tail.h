#pragma once

#include <QString>
#include <QStringDecoder>

#include <memory>

class QFile;

// Follows a text file that grows at its end, as a log does. The first read takes only the
// last lines, found by reading backwards from the end, so a file of any size opens at once;
// later reads take what has been appended since. A log that is rotated (renamed away, a new
// file started at the path) is followed across: what the old file gained before the rename,
// then the new file from its beginning.
class FileTail {
public:
    static constexpr int defaultMaxLines = 10000;
    // Bounds the first read when lines are very long.
    static constexpr qint64 defaultMaxBytes = 16 * 1024 * 1024;

    explicit FileTail(QString path, int maxLines = defaultMaxLines,
                      qint64 maxBytes = defaultMaxBytes);
    ~FileTail();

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
    // What the followed file gained since the last read, up to maxBytes.
    QString readRest();
    // Whether the followed file was renamed away rather than deleted or cut.
    bool followedWasRotated() const;

    QString m_path;
    int m_maxLines;
    qint64 m_maxBytes;
    // The file being followed, held open so that it can be read to its end once renamed.
    std::unique_ptr<QFile> m_file;
    qint64 m_offset = 0; // where the next read of m_file starts
    // The followed file was rotated away: the next file at the path is read from its start.
    bool m_fromStart = false;
    bool m_exists = false;
    // Keeps a character that a write split across two reads.
    QStringDecoder m_decoder{QStringDecoder::Utf8};
};
