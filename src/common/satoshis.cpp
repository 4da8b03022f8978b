#include "common/satoshis.h"

#include <cmath>

std::optional<qint64> Satoshis::fromCoins(double coins) {
    const double product = std::trunc(coins * 100000000.0);
    // 2^63 is exact as a double; every double in [-2^63, 2^63) converts without overflow.
    constexpr double limit = 9223372036854775808.0;
    if (!std::isfinite(product) || product < -limit || product >= limit) return std::nullopt;
    return qint64(product);
}
