#pragma once

#include <functional>

// The process-wide pollers register their stopTimer here; logout stops them in this order.
class SharedPollers {
public:
    enum Order {
        BalanceDetail,
        Balance,
        StakeStatus,
        OperatorInfo,
        Revenue,
        UtxoStats,
        Count,
    };

    static void registerStop(Order order, std::function<void()> stop);
    static void stopAll();
};
