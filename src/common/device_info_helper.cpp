/*
 * Checks the version text compiled into the program and publishes it in the global appVersion,
 * which keeps its old value when the check throws.
 */
#include "common/device_info_helper.h"

#include <QStringList>
#include <stdexcept>

QString appVersion;

DeviceInfoHelper& DeviceInfoHelper::instance() {
    static DeviceInfoHelper helper;
    return helper;
}

QString DeviceInfoHelper::checkedVersion(const QString& version) {
    const QStringList parts = version.split(QLatin1Char('.'));
    bool ok = parts.size() >= 3;
    for (int i = 0; ok && i < 3; ++i)
        parts[i].toInt(&ok);
    if (!ok) throw std::runtime_error(("Unreadable application version: " + version).toStdString());
    return version;
}

QCoro::Task<> DeviceInfoHelper::init() {
    appVersion = checkedVersion(QStringLiteral(OMBRIX_VERSION));
    co_return;
}
