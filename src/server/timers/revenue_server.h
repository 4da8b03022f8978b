#pragma once

#include <QObject>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

template <typename T> class PollingPattern;

// Polls the daemon for the operator's earnings. The timer is class-wide.
class RevenueServer {
public:
    static constexpr int periodMs = 360 * 1000;

    // Coin units.
    struct Revenue {
        double today = 0;
        double month = 0;
        double total = 0;
    };

    static RevenueServer& instance();

    // The earnings: the run's result map unchanged, at once and then once per period (read()
    // reads it; a view wraps its callback with typedDelivery).
    void startGetRevenue(QObject* owner, std::function<void(const QVariantMap&)> callback);
    void stopTimer();

    // "today_earnings", "monthly_earnings" and "total_earnings" in coin units; each throws
    // PayloadError when its member is not a number.
    static double getToday(const QVariantMap& earnings);
    static double getMarch(const QVariantMap& earnings);
    static double getTotal(const QVariantMap& earnings);
    static Revenue read(const QVariantMap& earnings);

private:
    static PollingPattern<QVariantMap>& timerSlot();
    static QCoro::Task<QVariantMap> _getRevenue();
};
