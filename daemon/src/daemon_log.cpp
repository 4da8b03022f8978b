/*
 * Turns Qt log messages and plain text into single escaped lines, sent to a stream and, when one
 * is set, to a size-limited file. Messages come through the installed handler and other text
 * through printLine; both end in emitLine, whose one lock keeps lines whole and in the same order
 * in both places. The file opens itself at the first write and rotates before a line that would
 * pass its limit.
 */
#include "daemon_log.h"

#include "private_files.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace ombrix::daemon {
namespace {

// Characters that break or fake a line where a log is read: C0 and C1 controls, DEL, and
// the Unicode line and paragraph separators.
bool breaksLines(char16_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

// The backslash is escaped in outside texts only: a whole line holds those texts already
// escaped, and doubling their backslashes again would garble them.
QString escaped(QStringView text, qsizetype limit, bool backslash = true) {
    QString out;
    out.reserve(std::min(text.size(), limit) + 8);
    qsizetype i = 0;
    // The limit counts escaped output, not input: with 256, a text of newlines stops after 128 of
    // them. An escape begun just below the limit is still finished, so the result can run a few
    // characters over.
    for (; i < text.size() && out.size() < limit; ++i) {
        const char16_t c = text[i].unicode();
        switch (c) {
        case u'\n': out += QLatin1String("\\n"); break;
        case u'\r': out += QLatin1String("\\r"); break;
        case u'\t': out += QLatin1String("\\t"); break;
        case u'\\': out += backslash ? QLatin1String("\\\\") : QLatin1String("\\"); break;
        default:
            if (breaksLines(c))
                out += QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
            else
                out += QChar(c);
        }
    }
    // A surrogate pair is never split.
    if (i < text.size() && !out.isEmpty() && out.back().isHighSurrogate()) out.chop(1);
    if (i < text.size()) out += QStringLiteral("... (%1 characters)").arg(text.size());
    return out;
}

struct Sink {
    std::mutex mutex;
    std::unique_ptr<RotatingLogFile> file;
};

Sink& sink() {
    static Sink* instance = new Sink; // lives to the process's end: threads log until then
    return *instance;
}

void emitLine(std::FILE* stream, const QByteArray& line) {
    Sink& s = sink();
    const std::lock_guard<std::mutex> lock(s.mutex);
    std::fwrite(line.constData(), 1, size_t(line.size()), stream);
    std::fflush(stream);
    if (s.file) s.file->write(line);
}

const char* levelName(QtMsgType type) {
    switch (type) {
    case QtDebugMsg: return "debug";
    case QtInfoMsg: return "info";
    case QtWarningMsg: return "warning";
    case QtCriticalMsg: return "critical";
    case QtFatalMsg: return "fatal";
    }
    return "info";
}

void writeLine(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    emitLine(stdout,
             QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toUtf8() + ' ' +
                 levelName(type) + ' ' + (context.category ? context.category : "default") + ": " +
                 escaped(message, std::numeric_limits<qsizetype>::max(), false).toUtf8() + '\n');
}

} // namespace

QString logText(QStringView text) {
    return escaped(text, logTextLimit);
}

QString logText(const QByteArray& utf8) {
    return logText(QStringView(QString::fromUtf8(utf8)));
}

RotatingLogFile::RotatingLogFile(QString path, qint64 maxBytes, int kept)
    : m_path(std::move(path)), m_maxBytes(maxBytes), m_kept(kept) {}

RotatingLogFile::~RotatingLogFile() {
    if (m_fd >= 0) ::close(m_fd);
}

bool RotatingLogFile::open() {
    try {
        ensurePrivateFolder(QFileInfo(m_path).path());
    } catch (...) {
        return false;
    }
    const QByteArray native = QFile::encodeName(m_path);
    // O_NOFOLLOW refuses a symbolic link as the last part of the path, and O_APPEND puts each
    // write at the file's current end.
    m_fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (m_fd < 0) return false;
    struct stat info {};
    if (::fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(m_fd);
        m_fd = -1;
        return false;
    }
    // A file left by a run under a looser umask is closed too.
    if ((info.st_mode & 07777) != 0600) ::fchmod(m_fd, 0600);
    // What an earlier run left counts toward the limit, so a restart does not reset it.
    m_size = info.st_size;
    return true;
}

void RotatingLogFile::rotate() {
    ::close(m_fd);
    m_fd = -1;
    const auto numbered = [this](int n) {
        return QFile::encodeName(m_path + QLatin1Char('.') + QString::number(n));
    };
    ::unlink(numbered(m_kept).constData());
    // Highest number first, so no rename lands on a file not yet moved: with three kept, .3 is
    // gone, .2 becomes .3, .1 becomes .2, then the current file becomes .1.
    for (int n = m_kept - 1; n >= 1; --n)
        ::rename(numbered(n).constData(), numbered(n + 1).constData());
    if (m_kept > 0)
        ::rename(QFile::encodeName(m_path).constData(), numbered(1).constData());
    else
        ::unlink(QFile::encodeName(m_path).constData());
}

bool RotatingLogFile::write(const QByteArray& line) {
    if (m_fd < 0 && !open()) return false;
    // An empty file takes even a line longer than the limit, since rotating would gain no room.
    // With a limit of 100 and 90 bytes held, a 10-byte line stays and an 11-byte one rotates.
    if (m_size > 0 && m_size + line.size() > m_maxBytes) {
        rotate();
        if (!open()) return false;
    }
    qsizetype written = 0;
    while (written < line.size()) {
        // The system may take only part of the line; the loop goes on from there, and an
        // interrupted call is tried again.
        const ssize_t n = ::write(m_fd, line.constData() + written, size_t(line.size() - written));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        written += n;
    }
    m_size += written;
    return true;
}

void installLogHandler(const QString& logFile) {
    if (!logFile.isEmpty()) {
        Sink& s = sink();
        const std::lock_guard<std::mutex> lock(s.mutex);
        // Only the path is stored here. It is set before the handler goes in, so the first message
        // handed over already reaches the file.
        s.file = std::make_unique<RotatingLogFile>(logFile);
    }
    qInstallMessageHandler(writeLine);
}

void printLine(const QString& text, std::FILE* stream) {
    emitLine(stream, escaped(text, std::numeric_limits<qsizetype>::max(), false).toUtf8() + '\n');
}

} // namespace ombrix::daemon
