/*
 * Turns decoded replies into checked values or throws. Each balance is checked alone by balance
 * and then again as a sum by total, while prices tests just the outer type and leaves the members
 * to its caller.
 */
#include "network/apis/explorer_reply.h"

#include "network/apis/payload_reader.h"
#include "platform/logging.h"

#include <QRegularExpression>

qint64 ExplorerReply::balance(const QVariant& reply, const QString& which) {
    const QVariant balance = reply.toMap().value(QStringLiteral("balance"));
    if (reply.metaType().id() != QMetaType::QVariantMap ||
        balance.metaType().id() != QMetaType::QString)
        throw Error(
            QStringLiteral("%1 balance is missing or not a string").arg(which).toStdString());
    // Stricter than toLongLong, which also takes "+5" or a leading space. The pattern sets no
    // length limit, so a number too large for qint64 is caught by ok instead.
    static const QRegularExpression decimal(QStringLiteral("^-?[0-9]+$"));
    bool ok = false;
    const qint64 value = balance.toString().toLongLong(&ok, 10);
    if (!ok || !decimal.match(balance.toString()).hasMatch())
        throw Error(QStringLiteral("%1 balance is not a decimal integer: %2")
                        .arg(which, logExcerpt(balance.toString()))
                        .toStdString());
    if (value < 0 || value > PayloadReader::maxSatoshis)
        throw Error(QStringLiteral("%1 balance is not from 0 to 21 million coins: %2")
                        .arg(which)
                        .arg(value)
                        .toStdString());
    return value;
}

qint64 ExplorerReply::total(qint64 main, qint64 deposit, qint64 withdraw) {
    // Balances that pass singly can fail together: three of 10 million coins make 30 million and
    // are refused.
    qint64 sum = 0;
    if (__builtin_add_overflow(main, deposit, &sum) ||
        __builtin_add_overflow(sum, withdraw, &sum) || sum > PayloadReader::maxSatoshis)
        throw Error("balances add up to more than 21 million coins");
    return sum;
}

QVariantMap ExplorerReply::prices(const QVariant& reply) {
    if (reply.metaType().id() != QMetaType::QVariantMap)
        throw Error("Price reply is not a JSON object");
    return reply.toMap();
}
