#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

// The application's version text, shown in the page header; "" until DeviceInfoHelper::init.
extern QString appVersion;

class DeviceInfoHelper {
public:
    static DeviceInfoHelper& instance();
    // Reads the packaged version; a version that is not three whole numbers throws.
    QCoro::Task<> init();
    // The check behind init, for any version text.
    static QString checkedVersion(const QString& version);
};
