#pragma once

#include <QObject>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

template <typename T> class PollingPattern;

// Polls the explorer for the three address balances. The timer is class-wide.
class BalanceServer {
public:
    static constexpr int periodMs = 360 * 1000;

    // Coin units: all three addresses together, and the main address alone.
    struct Balances {
        double balance = 0;
        double main = 0;
    };

    static BalanceServer& instance();

    // The balances: the run's result map unchanged, at once and then once per period (read()
    // reads it; a view wraps its callback with typedDelivery).
    void startGetBalance(QObject* owner, std::function<void(const QVariantMap&)> callback);
    void stopTimer();

    // amount × the price of one coin in US dollars. Throws when the price request fails, its
    // "USD" is not a price above 0 and at most 10 million dollars, or the product is not finite.
    static QCoro::Task<double> getPricesNum(double amount);
    // Throws PayloadError when a balance is not a number of coins from 0 to 21 million.
    static Balances read(const QVariantMap& balances);

private:
    static PollingPattern<QVariantMap>& timerSlot();
    static QCoro::Task<QVariantMap> _getBalance();
};
