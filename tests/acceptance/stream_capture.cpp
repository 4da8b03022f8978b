/*
 * Redirects the process's output at descriptor level with dup2, which also catches writes that
 * bypass stdio, and keeps duplicates of the old descriptors to put back.
 */
#include "stream_capture.h"

#include <QFile>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

StreamCapture::StreamCapture(const QString& path) : m_path(path) {
    const int fd = ::open(path.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Without a file nothing is redirected: m_savedOut stays -1 and finish() has nothing to
    // restore.
    if (fd < 0) return;
    // Text buffered before the capture must go to the old output, not into the file.
    std::fflush(nullptr);
    m_savedOut = ::dup(STDOUT_FILENO);
    m_savedErr = ::dup(STDERR_FILENO);
    ::dup2(fd, STDOUT_FILENO);
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
}

StreamCapture::~StreamCapture() {
    finish();
}

QByteArray StreamCapture::finish() {
    QFile file(m_path);
    const QByteArray written = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    if (m_savedOut >= 0) {
        std::fflush(nullptr);
        ::dup2(m_savedOut, STDOUT_FILENO);
        ::dup2(m_savedErr, STDERR_FILENO);
        ::close(m_savedOut);
        ::close(m_savedErr);
        // Marks the capture as ended, so the destructor's own finish() does not restore closed
        // descriptors.
        m_savedOut = m_savedErr = -1;
        // Passed on, late: the test's own messages were among it.
        std::fwrite(written.constData(), 1, size_t(written.size()), stdout);
        std::fflush(stdout);
    }
    return written;
}
