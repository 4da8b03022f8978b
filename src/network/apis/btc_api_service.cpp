#include "network/apis/btc_api_service.h"

#include "common/common_info_helper.h"
#include "common/logging.h"
#include "common/operator_health.h"
#include "common/result_map.h"
#include "network/http/http_exception.h"
#include "network/http/json_text.h"
#include "network/http/plain_http_client.h"
#include "platform/settings.h"

#include <QRegularExpression>
#include <stdexcept>

namespace {

QUrl endpoint(const QUrl& base, const QString& path) {
    return QUrl(base.toString(QUrl::StripTrailingSlash) + path);
}

class BalanceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Satoshis from the explorer's "balance", a decimal integer written inside a JSON string.
qint64 balanceOf(const QVariant& reply, const QString& which) {
    const QVariant balance = reply.toMap().value(QStringLiteral("balance"));
    if (reply.metaType().id() != QMetaType::QVariantMap ||
        balance.metaType().id() != QMetaType::QString)
        throw BalanceError(
            QStringLiteral("%1 balance is missing or not a string").arg(which).toStdString());
    static const QRegularExpression decimal(QStringLiteral("^-?[0-9]+$"));
    bool ok = false;
    const qint64 value = balance.toString().toLongLong(&ok, 10);
    if (!ok || !decimal.match(balance.toString()).hasMatch())
        throw BalanceError(QStringLiteral("%1 balance is not a decimal integer: %2")
                               .arg(which, balance.toString())
                               .toStdString());
    return value;
}

} // namespace

QCoro::Task<QVariantMap> BTCApiService::getBalances() {
    const CommonInfoHelper& info = CommonInfoHelper::instance();
    const QUrl base = AppSettings::explorerApiUrl();
    const QString mainAddress = info.mainAddress;
    const QString depositAddress = info.depositAddress;
    const QString withdrawAddress = info.withdrawAddress;
    const auto addressUrl = [&base](const QString& address) {
        return endpoint(base, QStringLiteral("/api/v2/address/") +
                                  QString::fromLatin1(QUrl::toPercentEncoding(address)));
    };

    PlainHttpClient client;
    QString failure;
    bool reached = true;
    try {
        const HttpResponse mainReply = co_await client.get(addressUrl(mainAddress));
        qCDebug(lcNetwork).noquote()
            << ">>Balances>>>>mainResult>>>>>" + QString::fromUtf8(mainReply.body);
        const HttpResponse depositReply = co_await client.get(addressUrl(depositAddress));
        qCDebug(lcNetwork).noquote()
            << ">>Balances>>>>depositResult>>>>>" + QString::fromUtf8(depositReply.body);
        const HttpResponse withdrawReply = co_await client.get(addressUrl(withdrawAddress));
        qCDebug(lcNetwork).noquote()
            << ">>Balances>>>>withdrawResult>>>>>" + QString::fromUtf8(withdrawReply.body);

        const qint64 main = balanceOf(mainReply.data, QStringLiteral("main"));
        const qint64 deposit = balanceOf(depositReply.data, QStringLiteral("deposit"));
        const qint64 withdraw = balanceOf(withdrawReply.data, QStringLiteral("withdraw"));
        qint64 total = 0;
        if (__builtin_add_overflow(main, deposit, &total) ||
            __builtin_add_overflow(total, withdraw, &total))
            throw BalanceError("balances too large to add up");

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
    } catch (const BalanceError& e) {
        failure = QString::fromUtf8(e.what());
    }
    OperatorHealth::instance().peerAnswered(OperatorHealth::Peer::Explorer, reached);
    qCDebug(lcNetwork).noquote() << ">>Balances>>>>error>>>>>" + failure;
    co_return errorResult(failure);
}

QCoro::Task<QVariantMap> BTCApiService::getPrices() {
    PlainHttpClient client;
    const HttpResponse response =
        co_await client.get(endpoint(AppSettings::priceApiUrl(), QStringLiteral("/api/v1/prices")));
    qCDebug(lcNetwork).noquote() << QString::fromUtf8(response.body);
    if (response.data.metaType().id() != QMetaType::QVariantMap) {
        HttpFailure failure;
        failure.kind = HttpFailureKind::Unknown;
        failure.url = response.url;
        failure.response = response;
        failure.message = QStringLiteral("Price reply is not a JSON object");
        failure.error = failure.message;
        throw HttpException(failure);
    }
    co_return response.data.toMap();
}
