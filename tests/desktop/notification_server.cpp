/*
 * Puts a stand-alone notification service on the session bus, so that what DBusDesktopNotifier
 * sends there ends up in received.
 */
#include "notification_server.h"

#include "platform/desktop_notifier.h"

namespace {
const QString connectionName = QStringLiteral("test-notification-server");
}

NotificationServer::NotificationServer()
    : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName)) {
    // The object is exported before the name is claimed, so a caller that finds the name finds the
    // object too. The chain stops at the first failure.
    m_registered = m_bus.isConnected() &&
                   m_bus.registerObject(DBusDesktopNotifier::path, this,
                                        QDBusConnection::ExportScriptableSlots) &&
                   m_bus.registerService(DBusDesktopNotifier::service);
}

NotificationServer::~NotificationServer() {
    m_bus.unregisterService(DBusDesktopNotifier::service);
    m_bus.unregisterObject(DBusDesktopNotifier::path);
    QDBusConnection::disconnectFromBus(connectionName);
}

uint NotificationServer::Notify(const QString& appName, uint replacesId, const QString& appIcon,
                                const QString& summary, const QString& body,
                                const QStringList& actions, const QVariantMap& hints,
                                int expireTimeout) {
    received.push_back(
        {appName, replacesId, appIcon, summary, body, actions, hints, expireTimeout});
    // The new count serves as the id: 1 for the first notice, never 0, which as replacesId means
    // "replaces nothing".
    return uint(received.size());
}
