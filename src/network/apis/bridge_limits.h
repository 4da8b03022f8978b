#pragma once

#include <QVariantMap>

// The bridge-wide peg-in limits in satoshis, from "bridge_queryBridgeOperatorInfo". An absent
// member (as in an error reply) gives the default.
struct BridgeLimits {
    qint64 minPegin = 100000;
    qint64 maxPegin = 100000000;

    // Throws PayloadError when a limit is present but not a whole number.
    static BridgeLimits read(const QVariantMap& info);
};
