#include "platform/file_tail.h"

#include <QFile>
#include <algorithm>
#include <sys/stat.h>

namespace {
constexpr qint64 blockSize = 64 * 1024;

struct Identity {
    bool valid = false;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    quint64 links = 0;
};

Identity identify(int handle) {
    struct stat info {};
    if (handle < 0 || ::fstat(handle, &info) != 0) return {};
    return {true, quint64(info.st_dev), quint64(info.st_ino), qint64(info.st_size),
            quint64(info.st_nlink)};
}
} // namespace

FileTail::FileTail(QString path, int maxLines, qint64 maxBytes)
    : m_path(std::move(path)), m_maxLines(maxLines), m_maxBytes(maxBytes) {}

FileTail::~FileTail() = default;

bool FileTail::followedWasRotated() const {
    // Renamed, it still has a name; deleted, it has none.
    const Identity followed = m_file ? identify(m_file->handle()) : Identity{};
    return followed.valid && followed.links > 0 && followed.size >= m_offset;
}

QString FileTail::readRest() {
    const Identity followed = identify(m_file->handle());
    if (!followed.valid || followed.size <= m_offset || !m_file->seek(m_offset)) return {};
    const QByteArray bytes = m_file->read(std::min(followed.size - m_offset, m_maxBytes));
    m_offset += bytes.size();
    return m_decoder.decode(bytes);
}

FileTail::Chunk FileTail::read() {
    auto file = std::make_unique<QFile>(m_path);
    const bool opened = file->open(QIODevice::ReadOnly);
    const Identity current = opened ? identify(file->handle()) : Identity{};
    m_exists = current.valid;

    if (m_file) {
        const Identity followed = identify(m_file->handle());
        const bool same = current.valid && followed.valid && current.device == followed.device &&
                          current.inode == followed.inode;
        if (same) {
            // Cut short, or grown more than a first read would take: read from the end again.
            if (current.size < m_offset || current.size - m_offset > m_maxBytes)
                return readLastLines(*m_file, current.size);
            return {readRest(), false};
        }
        if (!followedWasRotated()) {
            // Deleted or replaced: start over with whatever is at the path now.
            m_file.reset();
            m_fromStart = false;
            if (!current.valid) return {};
            m_file = std::move(file);
            return readLastLines(*m_file, current.size);
        }
        // Rotated: the rest of the old file, then the new one from its beginning.
        QString text = readRest();
        m_file.reset();
        // The new file may not be there yet: it is then read from its start once it is.
        m_fromStart = !current.valid;
        if (!current.valid) return {text, false};
        m_file = std::move(file);
        if (current.size > m_maxBytes) return readLastLines(*m_file, current.size);
        m_offset = 0;
        m_decoder.resetState();
        text += readRest();
        return {text, false};
    }

    if (!current.valid) return {};
    m_file = std::move(file);
    if (m_fromStart && current.size <= m_maxBytes) {
        // The file that followed a rotation appeared after it was looked for.
        m_fromStart = false;
        m_offset = 0;
        m_decoder.resetState();
        return {readRest(), false};
    }
    m_fromStart = false;
    return readLastLines(*m_file, current.size);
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
