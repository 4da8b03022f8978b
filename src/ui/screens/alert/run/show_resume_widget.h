#pragma once

#include "server/timers/processing_stats_server.h"
#include "ui/ui_utils/card.h"
#include "ui/widgets/activation_guard.h"
#include "ui/widgets/dialog_polling.h"

#include <QVariantMap>
#include <functional>

class QLabel;

// The resume dialog: the deposits still under way after a pause, from a statistics poller of
// its own. Once none are left it closes and the completion dialog follows 500 ms later.
class ShowResumeWidget : public Card {
public:
    static constexpr int doneDelayMs = 500;

    explicit ShowResumeWidget(std::function<void()> onResume);

    qint64 pendingPegins() const { return m_pendingPegins; }
    qint64 pendingPegouts() const { return m_pendingPegouts; }

    // Calls onResume, then closes the dialog; once only.
    void resume();

private:
    void onStats(const std::optional<ProcessingStatsServer::PendingCounts>& pending);

    std::function<void()> m_onResume;
    qint64 m_pendingPegins = 0;
    qint64 m_pendingPegouts = 0;
    ProcessingStatsServer m_stats;
    DialogPolling m_polling; // after m_stats: it stops that poller
    QLabel* m_pending;
    ActivationGuard m_resume{QStringLiteral("Resume"), this};
};
