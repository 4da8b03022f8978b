#pragma once

#include "common/enums.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>
#include <stdexcept>

// Reading of decoded bridge reply bodies, apart from the transport: everything here is
// outside input. A reply that cannot be read as wanted throws BridgeReply::Error.
class BridgeReply {
public:
    class Error : public std::runtime_error {
    public:
        explicit Error(const QString& text) : std::runtime_error(text.toStdString()) {}
        QString text() const { return QString::fromStdString(what()); }
    };

    struct StakeRecord {
        QString txId;
        STAKE_STATUS status = STAKE_STATUS::STAKE_TO_BE;
        // "amount": the satoshis the bridge holds; none when absent or not a whole number >= 0.
        std::optional<qint64> amount;
    };

    // The body itself, which must be an object.
    static QVariantMap wholeBody(const QVariant& body);
    // The body's "result", which must be an object.
    static QVariantMap objectResult(const QVariant& body);
    // The first record of a stake-status reply; none when the bridge lists no stake.
    static std::optional<StakeRecord> firstStakeRecord(const QVariant& body);
    // The bridge's "stake_status" text; anything unknown is STAKE_TO_BE.
    static STAKE_STATUS stakeStatusOf(const QVariant& value);
};
