#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <cstdio>

namespace ombrix::daemon {

// The most characters of one outside text a log line keeps.
inline constexpr qsizetype logTextLimit = 256;

// Outside text (a request path, a bridge's message, a task id) fit for one log line: control
// and line-breaking characters and the backslash escaped, cut after logTextLimit characters.
// Nobody can write a line of their own into the log through it.
QString logText(QStringView text);
QString logText(const QByteArray& utf8);

// A log file the daemon writes itself: mode 0600 in a 0700 folder. When the next line would
// take it past maxBytes, the file becomes <path>.1 (and .1 becomes .2 and so on; the one
// beyond `kept` is dropped) and a new file takes the lines.
class RotatingLogFile {
public:
    static constexpr qint64 defaultMaxBytes = 10 * 1024 * 1024;
    static constexpr int defaultKept = 3;

    explicit RotatingLogFile(QString path, qint64 maxBytes = defaultMaxBytes,
                             int kept = defaultKept);
    ~RotatingLogFile();
    RotatingLogFile(const RotatingLogFile&) = delete;
    RotatingLogFile& operator=(const RotatingLogFile&) = delete;

    // False when the line could not be written to the file.
    bool write(const QByteArray& line);

private:
    bool open();
    void rotate();

    QString m_path;
    qint64 m_maxBytes;
    int m_kept;
    int m_fd = -1;
    qint64 m_size = 0;
};

// Log lines go to stdout, one per line and flushed at once, and to the log file when one is
// given (run.sh no longer copies the output). Control characters in a message are escaped,
// whatever the caller passed. Callers never pass secrets to the log.
void installLogHandler(const QString& logFile = {});
// One line outside the logging categories (the listening line that tests and run.sh's reader
// look for, a reason to stop) to the stream and, once installed, to the log file.
void printLine(const QString& text, std::FILE* stream = stdout);

} // namespace ombrix::daemon
