#pragma once

#include <QString>
#include <QStringList>
#include <QtMessageHandler>

// Collects every logged line while it lives (debug lines included), for tests that check
// what was said and what never was.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QString text() const { return lines().join(QLatin1Char('\n')); }
    static QStringList& lines();

private:
    QtMessageHandler m_previous;
};
