#pragma once

#include <QString>
#include <QVariant>

// One call on a method channel: a method name and its (decoded) arguments.
struct MethodCall {
    QString method;
    QVariant arguments;
};
