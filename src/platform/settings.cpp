/*
 * Looks up deployment settings by name, each with a built-in default, and converts them to text,
 * URLs, numbers or HttpLimits. Every getter ends in AppSettings::value, directly or through
 * urlSetting and intSetting, which picks the environment variable, the INI entry or the fallback.
 * Nothing is cached here, so each call looks the setting up again. Only the bridge URL is also
 * checked against a rule before it is handed out.
 */
#include "platform/settings.h"

#include <QHostAddress>
#include <QSettings>

namespace {

const QString devnetUrl = QStringLiteral("http://127.0.0.1:38080");
constexpr int mebibyte = 1024 * 1024;

QUrl urlSetting(const char* env, const QString& key, const QString& fallback) {
    return QUrl(AppSettings::value(env, key, fallback));
}

int intSetting(const char* env, const QString& key, int fallback) {
    bool ok = false;
    const int v = AppSettings::value(env, key, QString::number(fallback)).toInt(&ok);
    // Text that is no number, overflows an int or is not above zero gives the fallback: with a
    // fallback of 10000, "0", "-5", "10s" and "3000000000" all yield 10000.
    return ok && v > 0 ? v : fallback;
}

} // namespace

QString AppSettings::value(const char* envName, const QString& key, const QString& fallback) {
    // Being set is enough: a variable set to nothing still hides the INI entry. A number read that
    // way then fails to parse and becomes its built-in default, not the INI value.
    if (qEnvironmentVariableIsSet(envName)) return qEnvironmentVariable(envName);
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("ombrix"),
                       QStringLiteral("ombrix"));
    return settings.value(key, fallback).toString();
}

bool AppSettings::isAllowedBridgeUrl(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty()) return false;
    if (url.scheme() == QLatin1String("https")) return true;
    if (url.scheme() != QLatin1String("http")) return false;
    if (url.host() == QLatin1String("localhost")) return true;
    // Parses literal addresses only: any other host name gives a null address and is refused,
    // which is why localhost is matched by name above.
    const QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}

// A refused URL does not fall back to the default, so callers must be ready for an empty one.
QUrl AppSettings::bridgeUrl() {
    const QUrl url = urlSetting("OMBRIX_BRIDGE_URL", "bridge/url", devnetUrl + "/bridge");
    return isAllowedBridgeUrl(url) ? url : QUrl();
}

QString AppSettings::bridgeToken() {
    return value("OMBRIX_BRIDGE_TOKEN", "bridge/token", {});
}

QUrl AppSettings::explorerApiUrl() {
    return urlSetting("OMBRIX_EXPLORER_API_URL", "explorer/apiUrl", devnetUrl);
}

QUrl AppSettings::priceApiUrl() {
    return urlSetting("OMBRIX_PRICE_API_URL", "price/apiUrl", devnetUrl);
}

QUrl AppSettings::explorerWebUrl() {
    return urlSetting("OMBRIX_EXPLORER_WEB_URL", "explorer/webUrl", devnetUrl);
}

QString AppSettings::telegramChannel() {
    return value("OMBRIX_TELEGRAM_CHANNEL", "community/telegramChannel", "ombrix");
}

QString AppSettings::twitterAccount() {
    return value("OMBRIX_TWITTER_ACCOUNT", "community/twitterAccount", "ombrix");
}

QUrl AppSettings::codeHostingUrl() {
    return urlSetting("OMBRIX_CODE_HOSTING_URL", "community/codeHostingUrl",
                      "https://github.com/ombrix");
}

QUrl AppSettings::communityChatUrl() {
    return urlSetting("OMBRIX_COMMUNITY_CHAT_URL", "community/chatUrl", "https://t.me/ombrix");
}

int AppSettings::operatorPort() {
    return intSetting("OMBRIX_OPERATOR_PORT", "operator/port", 55000);
}

// The final true starts the deadline once the connection stands. With the defaults, a request may
// take 10 s to connect and another 10 s to receive, 20 s in all.
HttpLimits AppSettings::bridgeHttpLimits() {
    // The bridge answers about one operator at a time, in a few KB: 2 MiB is far above any
    // honest reply and keeps a hostile one within a few MB of the window's usual peak.
    return {intSetting("OMBRIX_HTTP_CONNECT_TIMEOUT_MS", "http/connectTimeoutMs", 10000),
            intSetting("OMBRIX_HTTP_RECEIVE_TIMEOUT_MS", "http/receiveTimeoutMs", 10000),
            intSetting("OMBRIX_BRIDGE_MAX_REPLY_BYTES", "bridge/maxReplyBytes", 2 * mebibyte),
            true};
}

HttpLimits AppSettings::operatorHttpLimits() {
    // A stake or a range makes the daemon ask the bridge first, and a balance request asks the
    // explorer three times, each with time-outs of its own: the deadline leaves room for them.
    return {intSetting("OMBRIX_OPERATOR_CONNECT_TIMEOUT_MS", "operator/connectTimeoutMs", 10000),
            intSetting("OMBRIX_OPERATOR_DEADLINE_MS", "operator/deadlineMs", 60000),
            intSetting("OMBRIX_OPERATOR_MAX_REPLY_BYTES", "operator/maxReplyBytes", 8 * mebibyte)};
}

// The deadline flag stays false, so connecting counts too: with the defaults, a connection that
// took 8 s leaves 12 s for the reply.
HttpLimits AppSettings::explorerHttpLimits() {
    return {intSetting("OMBRIX_EXPLORER_CONNECT_TIMEOUT_MS", "explorer/connectTimeoutMs", 10000),
            intSetting("OMBRIX_EXPLORER_DEADLINE_MS", "explorer/deadlineMs", 20000),
            intSetting("OMBRIX_EXPLORER_MAX_REPLY_BYTES", "explorer/maxReplyBytes", mebibyte)};
}

// The defaults equal the explorer's, but the keys are separate so that each client can be tuned
// alone.
HttpLimits AppSettings::priceHttpLimits() {
    return {intSetting("OMBRIX_PRICE_CONNECT_TIMEOUT_MS", "price/connectTimeoutMs", 10000),
            intSetting("OMBRIX_PRICE_DEADLINE_MS", "price/deadlineMs", 20000),
            intSetting("OMBRIX_PRICE_MAX_REPLY_BYTES", "price/maxReplyBytes", mebibyte)};
}
