#pragma once

#include "platform/desktop_notifier.h"

#include <optional>

// The texts of the desktop notifications about the operator. None names an address, a key
// or a phrase: a notification may be shown on a locked screen or kept in a history.
class OperatorNotices {
public:
    static DesktopNotice daemonEnded();
    static DesktopNotice slashed();
    static DesktopNotice stakeConfirmed();
    static DesktopNotice unstakeComplete();
    // The earnings of the period, in satoshis, when the daemon told them.
    static DesktopNotice periodCompleted(std::optional<qint64> earnedSatoshis);
    // The main address's balance, in coin units.
    static DesktopNotice lowBalance(double mainBalance, double threshold);
};
