/*
 * Tells whether a link has a handler and opens it through QDesktopServices. Web links are judged
 * by validity alone; for other schemes canOpen runs xdg-mime through the current ProcessRunner and
 * reads its answer.
 */
#include "platform/url_opener.h"

#include "platform/seam.h"

#include "platform/process_runner.h"

#include <QDesktopServices>

namespace {
// Outside the coroutine: GCC 12 rejects braced lists in co_await.
QStringList handlerQuery(const QString& scheme) {
    // For the scheme tg, the last argument becomes x-scheme-handler/tg.
    return {QStringLiteral("query"), QStringLiteral("default"),
            QStringLiteral("x-scheme-handler/") + scheme};
}
} // namespace

QCoro::Task<bool> DesktopUrlOpener::canOpen(QUrl url) {
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        co_return url.isValid();
    try {
        const ProcessResult query = co_await ProcessRunner::instance().run(
            QStringLiteral("xdg-mime"), handlerQuery(scheme));
        // Both tests are needed: a query that succeeds but prints only blanks has named no
        // handler.
        co_return query.exitCode == 0 && !query.standardOutput.trimmed().isEmpty();
    } catch (const ProcessStartError&) {
        co_return false; // no xdg-mime: no app handlers known
    }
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
