#pragma once

#include <QList>
#include <QObject>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

template <typename T> class PollingPattern;

// Polls the daemon for the unspent-output statistics of the deposit and withdraw wallets.
// The timer is class-wide.
class UtxoStatsServer {
public:
    static constexpr int periodMs = 360 * 1000;

    // One pie: the output count and [operating %, rest of 100].
    struct UtxoShares {
        qint64 count = 0;
        QList<double> nums{0.0, 100.0};
    };
    struct UtxoStats {
        UtxoShares deposit, small, medium, large;
    };

    static UtxoStatsServer& instance();

    // The unspent-output statistics: the run's result map unchanged, at once and then once per
    // period (read() reads it; a view wraps its callback with typedDelivery).
    void startGetUtxoStats(QObject* owner, std::function<void(const QVariantMap&)> callback);
    void stopTimer();

    // One statistics object ("total_utxo_count", "operating_utxos"); a non-zero operating
    // share below 1 % is raised to 1 % so it stays visible. Throws PayloadError when the
    // counts are not whole numbers.
    static UtxoShares getUtxoAndP(const QVariantMap& stats);
    // All four groups, or PayloadError when one is missing or malformed.
    static UtxoStats read(const QVariantMap& payload);

private:
    static PollingPattern<QVariantMap>& timerSlot();
    static QCoro::Task<QVariantMap> _getUtxoStats();
};
