/*
 * Checks the shape of a decoded JSON body before handing out parts of it. The readers test the
 * exact QVariant type, because toMap() and toList() quietly turn a value of another type into an
 * empty container. When "result" has the wrong type, unexpectedReply builds the error text and
 * prefers what the bridge itself reported to a complaint about the shape.
 */
#include "network/apis/bridge_reply.h"

#include "network/apis/payload_reader.h"
#include "network/http/json_text.h"

#include <QHash>

namespace {

bool isMap(const QVariant& v) {
    return v.metaType().id() == QMetaType::QVariantMap;
}

// What went wrong in a reply that should have carried a "result" of the given kind.
QString unexpectedReply(const QVariant& body, const QString& wanted) {
    if (isMap(body)) {
        const QVariantMap map = body.toMap();
        // An "error" member that stands beside a "result" does not count as the cause; the text
        // then speaks of the shape of "result".
        if (map.contains(QStringLiteral("error")) && !map.contains(QStringLiteral("result"))) {
            const QVariant error = map.value(QStringLiteral("error"));
            const QString message = error.toMap().value(QStringLiteral("message")).toString();
            // An error without a message, such as {"code": 5} or a bare string, is shown whole as
            // JSON text.
            return QStringLiteral("Bridge error: %1")
                .arg(message.isEmpty() ? JsonText::toText(error) : message);
        }
    }
    return QStringLiteral("Unexpected bridge reply: \"result\" is not %1").arg(wanted);
}

} // namespace

QVariantMap BridgeReply::wholeBody(const QVariant& body) {
    if (!isMap(body)) throw Error(QStringLiteral("Unexpected bridge reply: not a JSON object"));
    return body.toMap();
}

QVariantMap BridgeReply::objectResult(const QVariant& body) {
    // For a body that is not a map this looks into an empty map, so the lookup can come before the
    // type check.
    const QVariant result = body.toMap().value(QStringLiteral("result"));
    if (!isMap(body) || !isMap(result))
        throw Error(unexpectedReply(body, QStringLiteral("an object")));
    return result.toMap();
}

std::optional<BridgeReply::StakeRecord> BridgeReply::firstStakeRecord(const QVariant& body) {
    const QVariant result = body.toMap().value(QStringLiteral("result"));
    if (!isMap(body) || result.metaType().id() != QMetaType::QVariantList)
        throw Error(unexpectedReply(body, QStringLiteral("an array")));
    const QVariantList records = result.toList();
    // An empty list is a proper answer and must stay distinct from a malformed reply, which
    // throws.
    if (records.isEmpty()) return std::nullopt;
    if (!isMap(records.first()))
        throw Error(QStringLiteral("Unexpected bridge reply: the stake record is not an object"));
    const QVariantMap record = records.first().toMap();
    const QVariant txId = record.value(QStringLiteral("stake_tx_id"));
    if (txId.metaType().id() != QMetaType::QString)
        throw Error(QStringLiteral("Unexpected bridge reply: \"stake_tx_id\" is not a string"));
    const QVariant amount = record.value(QStringLiteral("amount"));
    // A bad amount does not spoil the record: a whole 5000 is kept, while -1, 1.5 or a text leaves
    // the amount empty. The type test runs first because toLongLong() would also convert doubles
    // and texts.
    return StakeRecord{txId.toString(), stakeStatusOf(record.value(QStringLiteral("stake_status"))),
                       PayloadReader::isWholeNumber(amount) && amount.toLongLong() >= 0 &&
                               amount.toLongLong() <= PayloadReader::maxSatoshis
                           ? std::optional<qint64>(amount.toLongLong())
                           : std::nullopt};
}

STAKE_STATUS BridgeReply::stakeStatusOf(const QVariant& value) {
    if (value.metaType().id() != QMetaType::QString) return STAKE_STATUS::STAKE_TO_BE;
    // Built once, on the first call that brings a text. Matching is exact, so "unstaked" in lower
    // case falls through to the default.
    static const QHash<QString, STAKE_STATUS> table{
        {QStringLiteral("StakeSubmitted"), STAKE_STATUS::STAKE_ING},
        {QStringLiteral("StakeConfirmed"), STAKE_STATUS::STAKE_ING},
        {QStringLiteral("CommitteeSigned"), STAKE_STATUS::STAKE_ED},
        {QStringLiteral("PeginToBeFinished"), STAKE_STATUS::PEGIN_TO_BE_FINISHED},
        {QStringLiteral("PegoutToBeFinished"), STAKE_STATUS::PEGOUT_TO_BE_FINISHED},
        {QStringLiteral("UnstakeToBeSubmitted"), STAKE_STATUS::UNSTAKE_TO_BE_SUBMITTED},
        {QStringLiteral("UnstakeSubmitted"), STAKE_STATUS::UNSTAKE_SUBMITTED},
        {QStringLiteral("UnstakeSubmittedFailed"), STAKE_STATUS::UNSTAKE_SUBMITTED_FAILED},
        {QStringLiteral("Unstaked"), STAKE_STATUS::UNSTAKE_ED},
    };
    return table.value(value.toString(), STAKE_STATUS::STAKE_TO_BE);
}
