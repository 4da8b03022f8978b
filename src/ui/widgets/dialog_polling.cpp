/*
 * Ties a poller's stop callback to a dialog's life: closing, a direct call and destruction all
 * lead to stop().
 */
#include "ui/widgets/dialog_polling.h"

#include "ui/widgets/open_dialog.h"

DialogPolling::DialogPolling(QWidget* content, std::function<void()> stopTimer)
    : m_stopTimer(std::move(stopTimer)) {
    onDialogClosed(content, [this] { stop(); });
}

DialogPolling::~DialogPolling() {
    stop();
}

void DialogPolling::stop() {
    if (!m_active) return;
    // Cleared before the callback, so a stop() made from inside it returns at once.
    m_active = false;
    if (m_stopTimer) m_stopTimer();
}
