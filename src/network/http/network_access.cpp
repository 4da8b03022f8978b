#include "network/http/network_access.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QPointer>

QNetworkAccessManager& NetworkAccess::manager() {
    static QPointer<QNetworkAccessManager> manager;
    if (!manager) {
        // Parented to the application so it goes before the application does.
        manager = new QNetworkAccessManager(QCoreApplication::instance());
        manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    }
    return *manager;
}
