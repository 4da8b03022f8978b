#include "platform/url_opener.h"

#include "platform/seam.h"

#include <QDesktopServices>
#include <QProcess>

bool DesktopUrlOpener::canOpen(const QUrl& url) {
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) return url.isValid();
    QProcess query;
    query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                             QStringLiteral("x-scheme-handler/") + scheme});
    if (!query.waitForFinished(3000) || query.exitCode() != 0) return false;
    return !query.readAllStandardOutput().trimmed().isEmpty();
}

bool DesktopUrlOpener::open(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

UrlOpener& UrlOpener::instance() {
    return Seam<UrlOpener, DesktopUrlOpener>::get();
}

void UrlOpener::setInstance(UrlOpener* opener) {
    Seam<UrlOpener, DesktopUrlOpener>::set(opener);
}
