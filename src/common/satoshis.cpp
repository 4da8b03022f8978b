#include "common/satoshis.h"

#include <cmath>

std::optional<qint64> Satoshis::fromCoins(double coins) {
    // A typed amount has at most eight decimals; its double is off by far less than half a
    // satoshi up to the coin supply, so rounding restores the amount typed.
    const double product = std::round(coins * double(perCoin));
    // 2^63 is exact as a double; every double in [-2^63, 2^63) converts without overflow.
    constexpr double limit = 9223372036854775808.0;
    if (!std::isfinite(product) || product < -limit || product >= limit) return std::nullopt;
    return qint64(product);
}
