/*
 * Opens web pages, and the Telegram and X apps, through UrlOpener. openTelegram and openTwitter
 * each build an app link and a web address for the same configured name and hand both to
 * openAppOrWeb. That asks whether the app link can be opened and otherwise falls back to
 * openBrowser, whose UrlLaunchError reaches whoever awaits the task. openOrLog is the wrapper for
 * callers that want such a failure only logged.
 */
#include "common/open_url.h"

#include "platform/logging.h"
#include "platform/settings.h"
#include "platform/url_opener.h"

#include <QUrlQuery>

namespace {

// The answers of co_await are kept in locals: GCC 12 never frees a coroutine that awaits
// inside an if condition.
QCoro::Task<> openAppOrWeb(QUrl appLink, QString webPage) {
    const bool appInstalled = co_await UrlOpener::instance().canOpen(appLink);
    if (appInstalled)
        UrlOpener::instance().open(appLink);
    else
        co_await OpenUrl::openBrowser(webPage);
}

QUrl appLink(const QString& scheme, const QString& host, const QString& path, const QString& key,
             const QString& value) {
    QUrl url;
    url.setScheme(scheme);
    url.setHost(host);
    url.setPath(path);
    QUrlQuery query;
    query.addQueryItem(key, value);
    url.setQuery(query);
    return url;
}

} // namespace

// The url is taken by value because the error text needs it after the wait, when a caller's string
// might be gone.
QCoro::Task<> OpenUrl::openBrowser(QString url) {
    const QUrl target(url);
    const bool openable = co_await UrlOpener::instance().canOpen(target);
    if (!openable) throw UrlLaunchError(("Could not launch " + url).toStdString());
    UrlOpener::instance().open(target);
}

// Not a coroutine itself: the setting is read at the call, and the returned task owns its copies
// of both addresses.
QCoro::Task<> OpenUrl::openTelegram() {
    const QString channel = AppSettings::telegramChannel();
    return openAppOrWeb(appLink(QStringLiteral("tg"), QStringLiteral("resolve"), {},
                                QStringLiteral("domain"), channel),
                        QStringLiteral("https://t.me/") + channel);
}

QCoro::Task<> OpenUrl::openTwitter() {
    const QString account = AppSettings::twitterAccount();
    return openAppOrWeb(appLink(QStringLiteral("twitter"), {}, QStringLiteral("/user"),
                                QStringLiteral("screen_name"), account),
                        QStringLiteral("https://x.com/") + account);
}

// The function object is held by value, so the captures of a coroutine lambda outlive its
// suspensions. Exceptions other than UrlLaunchError pass through to the awaiting caller.
QCoro::Task<> OpenUrl::openOrLog(std::function<QCoro::Task<>()> opening) {
    try {
        co_await opening();
    } catch (const UrlLaunchError& e) {
        qCInfo(lcUi) << "link:" << e.what();
    }
}
