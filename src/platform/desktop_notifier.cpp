/*
 * Sends a notice as a Notify call on the session bus and returns without waiting for the reply. A
 * missing bus or an error reply is only logged, so callers never learn of it.
 */
#include "platform/desktop_notifier.h"

#include "platform/logging.h"
#include "platform/seam.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QStringList>
#include <QVariantMap>

void DBusDesktopNotifier::notify(const DesktopNotice& notice) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qCInfo(lcDesktop).noquote() << "no session bus; notification not shown:" << notice.summary;
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(service, path, service, QStringLiteral("Notify"));
    // Urgency is wrapped as uchar because QtDBus derives the wire type from the C++ type; an int
    // would go out as a 32-bit integer, not a byte.
    const QVariantMap hints{
        {QStringLiteral("urgency"), QVariant::fromValue(uchar(notice.urgency))},
        {QStringLiteral("desktop-entry"), desktopEntry},
    };
    // Notify(app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout)
    call << appName << uint(0) << desktopEntry << notice.summary << notice.body << QStringList()
         << hints << qint32(-1);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    // The reply arrives after notify has returned, so the lambda copies the summary instead of
    // holding the caller's notice.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished,
                     [summary = notice.summary](QDBusPendingCallWatcher* finished) {
                         if (finished->isError())
                             qCInfo(lcDesktop).noquote() << "notification not shown:" << summary
                                                         << "-" << finished->error().message();
                         // The watcher has no parent and must delete itself; deleteLater is needed
                         // inside its own signal.
                         finished->deleteLater();
                     });
}

DesktopNotifier& DesktopNotifier::instance() {
    return Seam<DesktopNotifier, DBusDesktopNotifier>::get();
}

void DesktopNotifier::setInstance(DesktopNotifier* notifier) {
    Seam<DesktopNotifier, DBusDesktopNotifier>::set(notifier);
}
