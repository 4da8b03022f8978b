#pragma once

#include <QObject>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

template <typename T> class PollingPattern;

// Polls the daemon for how the funds split into operating and available. The timer is
// class-wide.
class BalanceDetailServer {
public:
    static constexpr int periodMs = 360 * 1000;

    struct BalanceDetail {
        double operatingAmount = 0;     // coin units
        double availableAmount = 0;     // coin units
        double operatingProportion = 0; // 0 to 1
    };

    static BalanceDetailServer& instance();

    // How the funds split: the run's result map unchanged, at once and then once per period
    // (read() reads it; a view wraps its callback with typedDelivery).
    void startGetBalanceDetail(QObject* owner, std::function<void(const QVariantMap&)> callback);
    void stopTimer();

    // The derived values; each throws PayloadError on a payload of another shape or with a
    // negative amount.
    static double getAvailableNum(const QVariantMap& details);
    static double getOperatingNum(const QVariantMap& details);
    // operating / (operating + available), 0 when both are 0.
    static double getOperatingProportion(const QVariantMap& details);
    static BalanceDetail read(const QVariantMap& details);

private:
    static PollingPattern<QVariantMap>& timerSlot();
    static QCoro::Task<QVariantMap> _getBalanceDetail();
};
