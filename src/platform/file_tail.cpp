#include "platform/file_tail.h"

#include <QFile>
#include <algorithm>
#include <sys/stat.h>

namespace {
constexpr qint64 blockSize = 64 * 1024;
}

FileTail::FileTail(QString path, int maxLines, qint64 maxBytes)
    : m_path(std::move(path)), m_maxLines(maxLines), m_maxBytes(maxBytes) {}

FileTail::Chunk FileTail::read() {
    QFile file(m_path);
    struct stat info {};
    m_exists = file.open(QIODevice::ReadOnly) && ::fstat(file.handle(), &info) == 0;
    if (!m_exists) {
        m_offset = -1; // read from the end again once it is back
        return {};
    }
    const qint64 size = info.st_size;
    const bool replaced = quint64(info.st_ino) != m_inode;
    m_inode = info.st_ino;
    // More than a first read would take is better read from the end too.
    if (m_offset < 0 || replaced || size < m_offset || size - m_offset > m_maxBytes)
        return readLastLines(file, size);
    if (size == m_offset || !file.seek(m_offset)) return {};
    const QByteArray bytes = file.read(size - m_offset);
    m_offset += bytes.size();
    return {m_decoder.decode(bytes), false};
}

FileTail::Chunk FileTail::readLastLines(QFile& file, qint64 size) {
    const qint64 start = lastLinesStart(file, size);
    m_decoder.resetState();
    m_offset = start;
    if (!file.seek(start)) return {QString(), true};
    const QByteArray bytes = file.read(size - start);
    m_offset += bytes.size();
    return {m_decoder.decode(bytes), true};
}

qint64 FileTail::lastLinesStart(QFile& file, qint64 size) const {
    // Walks back block by block counting line breaks; the one that ends the file ends the
    // last line and starts none.
    qint64 position = size;
    qint64 earliestBreak = -1;
    int breaks = 0;
    QByteArray block;
    while (position > 0 && size - position < m_maxBytes) {
        const qint64 length = std::min({blockSize, position, m_maxBytes - (size - position)});
        position -= length;
        if (!file.seek(position)) return size;
        block = file.read(length);
        for (qsizetype i = block.size() - 1; i >= 0; --i) {
            if (block[i] != '\n' || position + i == size - 1) continue;
            earliestBreak = position + i;
            if (++breaks == m_maxLines) return earliestBreak + 1;
        }
    }
    if (position == 0) return 0;
    // The byte bound cut a line: begin at the first whole one.
    return earliestBreak >= 0 ? earliestBreak + 1 : position;
}
