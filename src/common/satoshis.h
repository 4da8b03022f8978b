#pragma once

#include <QtGlobal>
#include <optional>

// Coin amounts to whole satoshis.
class Satoshis {
public:
    // coins × 100000000, truncated toward zero (0.29 gives 28999999); nothing for NaN,
    // infinity or a product outside the 64-bit range, which have no whole-number value.
    static std::optional<qint64> fromCoins(double coins);
};
