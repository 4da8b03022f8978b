/*
 * Polls the daemon for the balance details through one shared timer and turns the raw map into
 * coin amounts and a proportion. Callbacks receive the map as it came; read and the getters derive
 * the numbers from it on request and keep no state.
 */
#include "server/timers/balance_detail_server.h"

#include "network/apis/operator_api_service.h"
#include "network/apis/payload_reader.h"
#include "server/timers/polling_pattern.h"

namespace {

// Satoshis of one member summed over the three wallets.
double sumOf(const QVariantMap& details, const QString& member) {
    // An amount that PayloadReader rejects throws out of the sum, so a partial total is never
    // returned. Satoshis of 100, 50 and 0 in the three wallets give 150.
    double sum = 0;
    for (const char* wallet : {"pegin", "pegout", "splitt"})
        sum += PayloadReader::amount(PayloadReader::object(details, QLatin1String(wallet)), member);
    return sum;
}

double operatingSats(const QVariantMap& details) {
    return sumOf(details, QStringLiteral("operating_amount"));
}

double availableSats(const QVariantMap& details) {
    return sumOf(details, QStringLiteral("available_amount"));
}

} // namespace

BalanceDetailServer& BalanceDetailServer::instance() {
    static BalanceDetailServer server;
    return server;
}

PollingPattern<QVariantMap>& BalanceDetailServer::timerSlot() {
    // The empty argument is the place where CheckStakeStatusServer passes its end condition; here
    // no result ends the polling.
    return sharedSlot<SharedPollers::BalanceDetail, QVariantMap>(periodMs, &_getBalanceDetail, {},
                                                                 "BalanceDetailServer");
}

void BalanceDetailServer::startGetBalanceDetail(QObject* owner,
                                                std::function<void(const QVariantMap&)> callback) {
    timerSlot().start(owner, std::move(callback));
}

void BalanceDetailServer::stopTimer() {
    timerSlot().stopTimer();
}

double BalanceDetailServer::getAvailableNum(const QVariantMap& details) {
    // One coin is 100,000,000 satoshis, so 150,000,000 gives 1.5.
    return availableSats(details) / 100000000.0;
}

double BalanceDetailServer::getOperatingNum(const QVariantMap& details) {
    return operatingSats(details) / 100000000.0;
}

double BalanceDetailServer::getOperatingProportion(const QVariantMap& details) {
    const double operating = operatingSats(details);
    const double total = operating + availableSats(details);
    // Avoids 0 / 0, which would give NaN. With 30 million satoshis operating and 70 million
    // available the result is 0.3.
    return total == 0 ? 0.0 : operating / total;
}

BalanceDetailServer::BalanceDetail BalanceDetailServer::read(const QVariantMap& details) {
    return {getOperatingNum(details), getAvailableNum(details), getOperatingProportion(details)};
}

QCoro::Task<QVariantMap> BalanceDetailServer::_getBalanceDetail() {
    OperatorApiService api;
    co_return co_await api.getBalanceDetails();
}
