#pragma once

#include "common/enums.h"

#include <QString>
#include <QVariantMap>
#include <qcoro/qcorotask.h>

// Client of the bridge service's JSON-RPC API over HttpUtil. Holds nothing between calls;
// no method throws: failures come back as {"error": text} (or STAKE_NON).
class BridgeApiService {
public:
    // An invitation status answer as the login and wallet screens use it.
    struct InvitationStatus {
        // "invalid", "registered", "valid" or another value.
        QString status;
        // The bridge's explanation of an invalid code.
        QString message;
        // "addresses" "operator_id" as text; "" when absent.
        QString operatorId;
        // "addresses" "auth_address"; "" when absent or not a text.
        QString authAddress;
        // The whole "result" object: the argument of the wallet set-up route.
        QVariantMap result;
        // Why the answer cannot be acted on, for an error toast; "" when it can.
        QString problem;

        bool isInvalid() const { return status == QLatin1String("invalid"); }
        bool isValid() const { return status == QLatin1String("valid"); }
        bool isRegistered() const { return status == QLatin1String("registered"); }
    };
    static inline const QString noOperatorIdText =
        QStringLiteral("The bridge sent no operator id for this registered invitation code");

    // Reads a successful invitationStatus answer (one without "error").
    static InvitationStatus readInvitationStatus(const QVariantMap& answer);
    // Reads the "result" object alone, as the wallet set-up route receives it.
    static InvitationStatus readInvitationResult(const QVariantMap& result);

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

private:
    static QCoro::Task<STAKE_STATUS> readStake();
};
