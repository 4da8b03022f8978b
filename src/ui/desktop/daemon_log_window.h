#pragma once

#include "platform/file_tail.h"

#include <QWidget>
#include <memory>

class QLabel;
class QPlainTextEdit;
class ScheduledTimer;

// The tail of the daemon's log, following it as it grows. Opened from the tray menu only;
// closing it never quits the application.
class DaemonLogWindow : public QWidget {
    Q_OBJECT
public:
    // How often the log is looked at for new lines.
    static constexpr int followPeriodMs = 1000;
    static constexpr QSize defaultSize{960, 600};

    explicit DaemonLogWindow(const QString& logPath, QWidget* parent = nullptr);
    ~DaemonLogWindow() override;

    // Reads what the log has gained; the follow timer calls it.
    void follow();

private:
    void present(const FileTail::Chunk& chunk);
    void append(QString text);
    void showWhere();

    FileTail m_tail;
    QLabel* m_where;
    QPlainTextEdit* m_text;
    bool m_hasLines = false;
    // The last line has no line break yet: the next text continues it.
    bool m_openLine = false;
    std::shared_ptr<ScheduledTimer> m_timer;
};
