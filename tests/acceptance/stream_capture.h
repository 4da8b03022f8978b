#pragma once

#include <QByteArray>
#include <QString>

// While it lives, this process's standard output and error go to a file instead, so a test can
// read everything the application (and the plug-in it loaded) wrote there; at its end they are
// passed on to where they were going.
class StreamCapture {
public:
    explicit StreamCapture(const QString& path);
    ~StreamCapture();
    StreamCapture(const StreamCapture&) = delete;
    StreamCapture& operator=(const StreamCapture&) = delete;

    // Ends the capture and gives back what was written.
    QByteArray finish();

private:
    QString m_path;
    int m_savedOut = -1;
    int m_savedErr = -1;
};
