/*
 * Polls the explorer for the address balances through one shared timer, and separately converts
 * coins to dollars at a freshly requested price. The polled map goes to the callbacks unchanged;
 * read checks it and takes out the numbers, and OperatorRun uses it as well for balances it
 * fetched itself.
 */
#include "server/timers/balance_server.h"

#include "common/payload_error.h"
#include "network/apis/btc_api_service.h"
#include "network/apis/payload_reader.h"
#include "server/timers/polling_pattern.h"

#include <cmath>

BalanceServer& BalanceServer::instance() {
    static BalanceServer server;
    return server;
}

PollingPattern<QVariantMap>& BalanceServer::timerSlot() {
    return sharedSlot<SharedPollers::Balance, QVariantMap>(periodMs, &_getBalance, {},
                                                           "BalanceServer");
}

void BalanceServer::startGetBalance(QObject* owner,
                                    std::function<void(const QVariantMap&)> callback) {
    timerSlot().start(owner, std::move(callback));
}

void BalanceServer::stopTimer() {
    timerSlot().stopTimer();
}

QCoro::Task<double> BalanceServer::getPricesNum(double amount) {
    BTCApiService api;
    const QVariantMap prices = co_await api.getPrices();
    const double price = PayloadReader::usdPerCoin(prices, QStringLiteral("USD"));
    const double value = amount * price;
    // The price is already bounded, so this catches an amount that is NaN, infinite or large
    // enough to overflow. An ordinary case, 0.5 coins at 60,000 dollars, gives 30,000.
    if (!std::isfinite(value))
        throw PayloadError(QStringLiteral("%1 coins at %2 USD is no dollar value")
                               .arg(amount)
                               .arg(price)
                               .toStdString());
    co_return value;
}

BalanceServer::Balances BalanceServer::read(const QVariantMap& balances) {
    // Both members must be valid: one bad value throws, and no half-filled Balances comes back.
    return {PayloadReader::coins(balances, QStringLiteral("balance")),
            PayloadReader::coins(balances, QStringLiteral("main"))};
}

QCoro::Task<QVariantMap> BalanceServer::_getBalance() {
    BTCApiService api;
    co_return co_await api.getBalances();
}
