#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>
#include <qcoro/qcorotask.h>

// Client of the local operator daemon's REST API (http://127.0.0.1:<operator port>/operator/...).
// Holds nothing between calls; every operation completes with a result map and never throws.
class OperatorApiService {
public:
    QCoro::Task<QVariantMap> getPublicKey();
    // Base64 RSA ciphertexts, in the order of the body members.
    QCoro::Task<QVariantMap> setEncryptedKeys(QString pegin, QString pegout, QString splitter,
                                              QString auth);
    QCoro::Task<QVariantMap> stake();
    QCoro::Task<QVariantMap> unStake();
    QCoro::Task<QVariantMap> pauseReceiveTask();
    QCoro::Task<QVariantMap> startReceiveTask();
    // Amounts in bitcoin; sent as the nearest whole satoshis (Satoshis::fromCoins).
    QCoro::Task<QVariantMap> submitAmountRange(double maxSupportAmount, double minSupportAmount);
    QCoro::Task<QVariantMap> getProcessingStats();
    QCoro::Task<QVariantMap> getEarnings();
    QCoro::Task<QVariantMap> getBalanceDetails();
    QCoro::Task<QVariantMap> getUtxoStats();
    // The payload; its "tasks" is a PendingTaskList when read straight from the body (it
    // converts to a list of task maps).
    QCoro::Task<QVariantMap> getPeginTasks();
    QCoro::Task<QVariantMap> getPegoutTasks();
    QCoro::Task<QVariantMap> collectUtxos(QString receiverAddress);

    // Turns a decoded reply body (or a caught failure's text) into the result map, with the
    // error toast and diagnostic line of its case.
    static QVariantMap responseDataIntercept(const QVariant& value, const QString& label);

    static inline const QString notAnObjectText =
        QStringLiteral("Unknown exception 1. Please try again");
    static inline const QString noStatusText =
        QStringLiteral("Unknown exception. Please try again");

private:
    // Static: callers often drop the service object before the reply arrives. A task list's
    // "tasks" is read by PendingTaskList::readReply when the reply has the usual shape.
    static QCoro::Task<QVariantMap> call(QString path, std::optional<QByteArray> body,
                                         QString overlay, QString label, bool taskList = false);
};
