#pragma once

#include <QVariantMap>

// A result map fails exactly when "error" holds a non-null value.
inline bool isFailure(const QVariantMap& result) {
    const auto it = result.constFind(QStringLiteral("error"));
    return it != result.cend() && it->isValid() && !it->isNull();
}

inline QVariantMap errorResult(const QString& text) {
    return {{QStringLiteral("error"), text}};
}
