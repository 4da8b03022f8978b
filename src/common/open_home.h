#pragma once

#include <QString>
#include <functional>
#include <qcoro/qcorotask.h>

// Starts the daemon, hands it the three keys RSA-encrypted under its own public key and
// opens "Home" (with `arguments` as its argument). Returns at once; the callback learns
// whether the daemon took the keys.
class OpenHome {
public:
    static void openHome(std::function<void(bool)> callback, bool arguments = false);
    static QCoro::Task<bool> openHomeAsync(bool arguments);

    // The error toast when another account's process listens on the daemon's port.
    static QString foreignPortText(int port);
    // The error toast when the daemon's public key is malformed or too weak to take the keys.
    static inline const QString unusableKeyText =
        QStringLiteral("The operator's public key cannot be used. The operator keys were not "
                       "sent.");
};
