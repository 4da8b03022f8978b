/*
 * Polls the daemon every 360 seconds for the operator's earnings and converts them to coin units.
 * One process-wide slot serves each caller, so a stop from one screen ends the timer for the
 * others as well. The callback receives the raw map, and read() is applied to it afterwards.
 */
#include "server/timers/revenue_server.h"

#include "network/apis/operator_api_service.h"
#include "network/apis/payload_reader.h"
#include "server/timers/polling_pattern.h"

RevenueServer& RevenueServer::instance() {
    static RevenueServer server;
    return server;
}

PollingPattern<QVariantMap>& RevenueServer::timerSlot() {
    return sharedSlot<SharedPollers::Revenue, QVariantMap>(periodMs, &_getRevenue, {},
                                                           "RevenueServer");
}

void RevenueServer::startGetRevenue(QObject* owner,
                                    std::function<void(const QVariantMap&)> callback) {
    timerSlot().start(owner, std::move(callback));
}

void RevenueServer::stopTimer() {
    timerSlot().stopTimer();
}

double RevenueServer::getToday(const QVariantMap& earnings) {
    // The reply counts in hundred-millionths of a coin: 250000000 becomes 2.5.
    return PayloadReader::amount(earnings, QStringLiteral("today_earnings")) / 100000000.0;
}

double RevenueServer::getMarch(const QVariantMap& earnings) {
    // Reads the monthly figure, whatever the current month is; read() puts it in Revenue::month.
    return PayloadReader::amount(earnings, QStringLiteral("monthly_earnings")) / 100000000.0;
}

double RevenueServer::getTotal(const QVariantMap& earnings) {
    return PayloadReader::amount(earnings, QStringLiteral("total_earnings")) / 100000000.0;
}

RevenueServer::Revenue RevenueServer::read(const QVariantMap& earnings) {
    // The braces fill the fields by position, so this order must match the struct: today, month,
    // total.
    return {getToday(earnings), getMarch(earnings), getTotal(earnings)};
}

QCoro::Task<QVariantMap> RevenueServer::_getRevenue() {
    OperatorApiService api;
    co_return co_await api.getEarnings();
}
