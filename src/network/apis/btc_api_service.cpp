/*
 * Fetches address balances and prices over HTTP and leaves the reading of the bodies to
 * ExplorerReply. getBalances asks for the three addresses one after another; one failed request or
 * unreadable reply gives up the whole result, and the outcome is reported to OperatorHealth.
 * getPrices returns no error map: a failed request and an unreadable reply both leave it as
 * HttpException.
 */
#include "network/apis/btc_api_service.h"

#include "common/common_info_helper.h"
#include "common/operator_health.h"
#include "common/result_map.h"
#include "network/apis/explorer_reply.h"
#include "network/http/http_exception.h"
#include "network/http/json_text.h"
#include "network/http/plain_http_client.h"
#include "platform/logging.h"
#include "platform/settings.h"

namespace {

// Joins as text, so a base path is kept: a base ending in /x/ loses its last slash and gives
// /x/api/v1/prices.
QUrl endpoint(const QUrl& base, const QString& path) {
    return QUrl(base.toString(QUrl::StripTrailingSlash) + path);
}

} // namespace

QCoro::Task<QVariantMap> BTCApiService::getBalances() {
    const CommonInfoHelper& info = CommonInfoHelper::instance();
    const QUrl base = AppSettings::explorerApiUrl();
    // Copied before the first co_await, so all three requests use the addresses of one moment even
    // if the shared info changes while a reply is awaited.
    const QString mainAddress = info.mainAddress;
    const QString depositAddress = info.depositAddress;
    const QString withdrawAddress = info.withdrawAddress;
    const auto addressUrl = [&base](const QString& address) {
        return endpoint(base, QStringLiteral("/api/v2/address/") +
                                  QString::fromLatin1(QUrl::toPercentEncoding(address)));
    };

    PlainHttpClient client(AppSettings::explorerHttpLimits());
    QString failure;
    // Turns false only when the failure carries no HTTP response; an error status or an unreadable
    // body still shows that the explorer answered.
    bool reached = true;
    try {
        const HttpResponse mainReply = co_await client.get(addressUrl(mainAddress));
        qCDebug(lcNetwork).noquote()
            << ">>Balances>>>>mainResult>>>>>" + logExcerpt(mainReply.body);
        const HttpResponse depositReply = co_await client.get(addressUrl(depositAddress));
        qCDebug(lcNetwork).noquote()
            << ">>Balances>>>>depositResult>>>>>" + logExcerpt(depositReply.body);
        const HttpResponse withdrawReply = co_await client.get(addressUrl(withdrawAddress));
        qCDebug(lcNetwork).noquote()
            << ">>Balances>>>>withdrawResult>>>>>" + logExcerpt(withdrawReply.body);

        const qint64 main = ExplorerReply::balance(mainReply.data, QStringLiteral("main"));
        const qint64 deposit = ExplorerReply::balance(depositReply.data, QStringLiteral("deposit"));
        const qint64 withdraw =
            ExplorerReply::balance(withdrawReply.data, QStringLiteral("withdraw"));
        const qint64 total = ExplorerReply::total(main, deposit, withdraw);

        // The sum was made in whole satoshis and is divided just once, so 150000000 becomes 1.5
        // without rounding errors adding up.
        const QVariantMap result{
            {QStringLiteral("balance"), double(total) / 100000000.0},
            {QStringLiteral("main"), double(main) / 100000000.0},
        };
        qCDebug(lcNetwork).noquote() << ">>Balances>>>>ALL>>>>>" + JsonText::toText(result);
        OperatorHealth::instance().peerAnswered(OperatorHealth::Peer::Explorer, true);
        OperatorHealth::instance().mainBalanceSeen(double(main) / 100000000.0);
        co_return result;
    } catch (const HttpException& e) {
        failure = e.text();
        reached = e.failure().response.has_value();
    } catch (const ExplorerReply::Error& e) {
        failure = QString::fromUtf8(e.what());
    }
    // Only the catch blocks lead here, as the success path has reported and returned inside the
    // try.
    OperatorHealth::instance().peerAnswered(OperatorHealth::Peer::Explorer, reached);
    qCDebug(lcNetwork).noquote() << ">>Balances>>>>error>>>>>" + logExcerpt(failure);
    co_return errorResult(failure);
}

QCoro::Task<QVariantMap> BTCApiService::getPrices() {
    PlainHttpClient client(AppSettings::priceHttpLimits());
    const HttpResponse response =
        co_await client.get(endpoint(AppSettings::priceApiUrl(), QStringLiteral("/api/v1/prices")));
    qCDebug(lcNetwork).noquote() << logExcerpt(response.body);
    try {
        co_return ExplorerReply::prices(response.data);
    } catch (const ExplorerReply::Error& e) {
        // Recast as HttpException with the response attached, so a caller has one type to catch
        // and can still see that the service replied.
        HttpFailure failure;
        failure.kind = HttpFailureKind::Unknown;
        failure.url = response.url;
        failure.response = response;
        failure.message = QString::fromUtf8(e.what());
        failure.error = failure.message;
        throw HttpException(failure);
    }
}
