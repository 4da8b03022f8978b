#pragma once

#include <QObject>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

template <typename T> class PollingPattern;

// Polls the bridge for this operator's record (supported range, slashed status).
// The timer is class-wide: every instance starts and stops the same one.
class OperatorInfoServer {
public:
    static constexpr int periodMs = 300 * 1000;

    // What the dashboard takes from a record. Absent amounts give the bridge's defaults.
    struct OperatorInfo {
        qint64 minSupportAmount = 100000;
        qint64 maxSupportAmount = 100000000;
        bool slashed = false;
    };

    static OperatorInfoServer& instance();

    // This operator's record: the run's result map unchanged, at once and then once per period
    // (read() reads it; a view wraps its callback with typedDelivery).
    void startGetOperatorInfo(QObject* owner, std::function<void(const QVariantMap&)> callback);
    void stopTimer();

    // Throws PayloadError when an amount is present but not a whole number of satoshis from 0
    // to 21 million coins.
    static OperatorInfo read(const QVariantMap& info);

private:
    static PollingPattern<QVariantMap>& timerSlot();
    static QCoro::Task<QVariantMap> _getInfo();
};
