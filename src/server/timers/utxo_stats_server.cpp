/*
 * Polls the daemon every 360 seconds for unspent-output statistics and reduces a reply to four
 * pies. The process-wide slot delivers raw maps; read() picks the deposit group and three withdraw
 * groups out of one and passes each to getUtxoAndP. A bad group throws, so a caller gets all four
 * pies or none.
 */
#include "server/timers/utxo_stats_server.h"

#include "common/payload_error.h"
#include "network/apis/operator_api_service.h"
#include "network/apis/payload_reader.h"
#include "server/timers/polling_pattern.h"

UtxoStatsServer& UtxoStatsServer::instance() {
    static UtxoStatsServer server;
    return server;
}

PollingPattern<QVariantMap>& UtxoStatsServer::timerSlot() {
    return sharedSlot<SharedPollers::UtxoStats, QVariantMap>(periodMs, &_getUtxoStats, {},
                                                             "UtxoStatsServer");
}

void UtxoStatsServer::startGetUtxoStats(QObject* owner,
                                        std::function<void(const QVariantMap&)> callback) {
    timerSlot().start(owner, std::move(callback));
}

void UtxoStatsServer::stopTimer() {
    timerSlot().stopTimer();
}

UtxoStatsServer::UtxoShares UtxoStatsServer::getUtxoAndP(const QVariantMap& stats) {
    UtxoShares result;
    result.count = PayloadReader::count(stats, QStringLiteral("total_utxo_count"));
    // Without outputs the initial shares of 0 and 100 stand, the division below is avoided and
    // "operating_utxos" is not read.
    if (result.count == 0) return result;
    const qint64 operating = PayloadReader::count(stats, QStringLiteral("operating_utxos"));
    // More in operation than there are would draw a share below zero.
    if (operating > result.count)
        throw PayloadError(QStringLiteral("\"operating_utxos\" %1 is more than "
                                          "\"total_utxo_count\" %2")
                               .arg(operating)
                               .arg(result.count)
                               .toStdString());
    double x = double(operating) / double(result.count);
    // 1 of 500 is 0.002 and is raised to 0.01, giving shares of 1 and 99; an exact 0 stays 0.
    if (x > 0 && x < 0.01) x = 0.01;
    // The rest is taken from the adjusted share, so the pair still makes 100: 3 of 4 gives 75 and
    // 25.
    result.nums = {x * 100, 100 - x * 100};
    return result;
}

UtxoStatsServer::UtxoStats UtxoStatsServer::read(const QVariantMap& payload) {
    // The three size groups lie one level deeper, inside "withdraw", while "deposit" is itself a
    // statistics object.
    const QVariantMap withdraw = PayloadReader::object(payload, QStringLiteral("withdraw"));
    UtxoStats stats;
    stats.deposit = getUtxoAndP(PayloadReader::object(payload, QStringLiteral("deposit")));
    stats.small = getUtxoAndP(PayloadReader::object(withdraw, QStringLiteral("small_utxo")));
    stats.medium = getUtxoAndP(PayloadReader::object(withdraw, QStringLiteral("medium_utxo")));
    stats.large = getUtxoAndP(PayloadReader::object(withdraw, QStringLiteral("large_utxo")));
    return stats;
}

QCoro::Task<QVariantMap> UtxoStatsServer::_getUtxoStats() {
    OperatorApiService api;
    co_return co_await api.getUtxoStats();
}
