/*
 * Sends Qt's log messages to one static list between construction and destruction, emptying it
 * first; the previous handler gets none of them meanwhile.
 */
#include "log_capture.h"

#include <QLoggingCategory>

namespace {
void capture(QtMsgType, const QMessageLogContext&, const QString& message) {
    LogCapture::lines().append(message);
}
} // namespace

QStringList& LogCapture::lines() {
    static QStringList all;
    return all;
}

LogCapture::LogCapture() {
    lines().clear();
    m_previous = qInstallMessageHandler(capture);
    // The later rule wins, so Qt's own debug lines stay out.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true\nqt.*.debug=false"));
}

LogCapture::~LogCapture() {
    qInstallMessageHandler(m_previous);
    QLoggingCategory::setFilterRules(QString());
}
