#pragma once

#include "common/enums.h"
#include "ui/ui_utils/card.h"
#include "ui/widgets/dialog_polling.h"

#include <array>

class QLabel;

// Follows a quit: polls the stake status and ticks off its three steps. At UNSTAKE_ED it
// shows the withdraw icon, closes, and opens the unstaked dialog 500 ms later. It offers no
// way to close it; the poller stops whenever it goes.
class ShowQuitProcessingWidget : public Card {
public:
    static constexpr int unstakedDelayMs = 500;

    explicit ShowQuitProcessingWidget(QWidget* parent = nullptr);

    // How many of the three steps a status marks done.
    static int stepsDone(STAKE_STATUS status);

    STAKE_STATUS latestStatus() const { return m_latestStatus; }
    // The image each step shows: "status_icon_ok" or "pending_icon".
    QString stepImage(int step) const;

private:
    void onStatus(STAKE_STATUS status);
    void redraw();

    STAKE_STATUS m_latestStatus = STAKE_STATUS::PEGIN_TO_BE_FINISHED;
    DialogPolling m_polling;
    std::array<QLabel*, 3> m_icons{};
    QLabel* m_deposit = nullptr;
};
