/*
 * Reads the two peg-in limits separately through PayloadReader::satoshisOr, which range-checks
 * each one and falls back to the struct's own default.
 */
#include "network/apis/bridge_limits.h"

#include "network/apis/payload_reader.h"

BridgeLimits BridgeLimits::read(const QVariantMap& info) {
    BridgeLimits limits;
    limits.minPegin =
        PayloadReader::satoshisOr(info, QStringLiteral("min_pegin_amount"), limits.minPegin);
    limits.maxPegin =
        PayloadReader::satoshisOr(info, QStringLiteral("max_pegin_amount"), limits.maxPegin);
    return limits;
}
