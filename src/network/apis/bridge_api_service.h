#pragma once

#include "common/enums.h"

#include <QString>
#include <QVariantMap>
#include <qcoro/qcorotask.h>

// Client of the bridge service's JSON-RPC API over HttpUtil. Holds nothing between calls;
// no method throws: failures come back as {"error": text} (or STAKE_NON).
class BridgeApiService {
public:
    // "bridge_operatorRegister": the whole reply body (with "result", or "error" for a
    // JSON-RPC error reply).
    QCoro::Task<QVariantMap> register_(QString invitationCode);
    // "bridge_operatorInvitationStatus": the whole reply body.
    QCoro::Task<QVariantMap> invitationStatus(QString code);
    // "bridge_queryOperatorInfo": the reply's "result" object; no toast on failure.
    QCoro::Task<QVariantMap> queryOperatorInfo();
    // "bridge_queryBridgeOperatorInfo": the reply's "result" object.
    QCoro::Task<QVariantMap> queryBridgeOperatorInfo();
    // "bridge_queryOperatorStakeStatus": the first record's status; stores its stake_tx_id.
    QCoro::Task<STAKE_STATUS> queryStake();
};
