#pragma once

#include <QObject>
#include <functional>

class QWidget;

// A dialog's poller runs exactly while the dialog is open: stop() runs once, when the dialog
// leaves the route stack however it goes, or when its content is destroyed first. A value
// the poller delivers after that is no longer wanted (active() is false).
class DialogPolling {
public:
    DialogPolling(QWidget* content, std::function<void()> stopTimer);
    ~DialogPolling();
    DialogPolling(const DialogPolling&) = delete;
    DialogPolling& operator=(const DialogPolling&) = delete;

    bool active() const { return m_active; }
    void stop();

private:
    std::function<void()> m_stopTimer;
    bool m_active = true;
};
