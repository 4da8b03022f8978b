#include "server/timers/balance_server.h"

#include "common/payload_reader.h"
#include "network/apis/btc_api_service.h"
#include "server/timers/polling_pattern.h"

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
    co_return amount* PayloadReader::number(prices, QStringLiteral("USD"));
}

BalanceServer::Balances BalanceServer::read(const QVariantMap& balances) {
    return {PayloadReader::number(balances, QStringLiteral("balance")),
            PayloadReader::number(balances, QStringLiteral("main"))};
}

QCoro::Task<QVariantMap> BalanceServer::_getBalance() {
    BTCApiService api;
    co_return co_await api.getBalances();
}
