#include "common/open_url.h"

#include "platform/settings.h"
#include "platform/url_opener.h"

#include <QUrlQuery>

namespace {

void openAppOrWeb(const QUrl& appLink, const QString& webPage) {
    UrlOpener& opener = UrlOpener::instance();
    if (opener.canOpen(appLink))
        opener.open(appLink);
    else
        OpenUrl::openBrowser(webPage);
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

void OpenUrl::openBrowser(const QString& url) {
    UrlOpener& opener = UrlOpener::instance();
    const QUrl target(url);
    if (!opener.canOpen(target)) throw UrlLaunchError(("Could not launch " + url).toStdString());
    opener.open(target);
}

void OpenUrl::openTelegram() {
    const QString channel = AppSettings::telegramChannel();
    openAppOrWeb(appLink(QStringLiteral("tg"), QStringLiteral("resolve"), {},
                         QStringLiteral("domain"), channel),
                 QStringLiteral("https://t.me/") + channel);
}

void OpenUrl::openTwitter() {
    const QString account = AppSettings::twitterAccount();
    openAppOrWeb(appLink(QStringLiteral("twitter"), {}, QStringLiteral("/user"),
                         QStringLiteral("screen_name"), account),
                 QStringLiteral("https://x.com/") + account);
}
