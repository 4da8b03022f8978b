#pragma once

#include <QtGlobal>
#include <optional>

// Coin amounts to whole satoshis.
class Satoshis {
public:
    static constexpr qint64 perCoin = 100000000;

    // The satoshi nearest to coins × 100000000 (0.29 gives 29000000, not the 28999999 of the
    // double product); nothing for NaN, infinity or an amount outside the 64-bit range.
    static std::optional<qint64> fromCoins(double coins);
};
