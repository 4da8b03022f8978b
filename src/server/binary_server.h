#pragma once

#include <QVariantMap>
#include <qcoro/qcorotask.h>

// Installs, starts and stops the local operator daemon through child processes.
class BinaryServer {
public:
    static inline const QString successMarker =
        QStringLiteral("OMBRIX OPERATOR SETUP COMPLETED SUCCESSFULLY");

    static BinaryServer& instance();

    // Copies the daemon into the home folder and runs its set-up; {"status": bool, "error"?}.
    QCoro::Task<QVariantMap> runScript();
    // Runs the daemon's run script until it ends; an end that nobody expected brings up
    // the error screen.
    QCoro::Task<> runOperator();
    QCoro::Task<> runKillOperator();
    // The same kill, waited for without an event loop: for the application's last moments.
    void killOperatorNow();
};
