#pragma once

#include "dashboard_fixture.h"
#include "recorders.h"

#include "main/my_app.h"
#include "ui/ui_utils/toast_overlay.h"

#include <QJsonObject>
#include <QString>

class OperatorStatusWidget;

// The dashboard on the real window, virtual time and in-process peers, for the status card
// and the dialogs it opens. Links are recorded instead of opened.
class RunningFixture : public DashboardFixture {
protected:
    static inline const QString stakeMethod = QStringLiteral("bridge_queryOperatorStakeStatus");
    static inline const QString stakeHash =
        QStringLiteral("9f2c4e1ab3d5f60718293a4b5c6d7e8f9a0b1c2d3e4f5a6b7c8d9e0f1a2b3c4d");

    void SetUp() override;
    void TearDown() override;

    // The home route with its arrival replies in; the scheduler has not moved.
    void openDashboard();
    OperatorStatusWidget* statusCard() const;
    // Names of the routes on the stack, bottom first.
    QStringList routeNames() const;
    QString topRoute() const;
    // A widget of the window by object name, whichever route holds it.
    template <typename T = QWidget> T* child(const QString& objectName) const {
        return window()->findChild<T*>(objectName);
    }
    QWidget* window() const;
    // Clicks a widget of the top route by object name, and lets the click's work start.
    void tap(const QString& objectName);
    // The image of the status card's run button.
    QString runImage() const;

    // The bridge's stake record: its status text, or no record at all for an empty text.
    void answerStake(const QString& status, const QString& txid = stakeHash);
    // The body of the daemon's last request to endpoint ("submit_amount_range", ...).
    QJsonObject lastDaemonBody(const QString& endpoint) const;
    // A loopback port nothing listens on.
    static quint16 closedPort();
    // Lets a dismissed overlay fade out (it fades on Scheduler time).
    void fadeOverlay();
    ToastOverlay::Kind toastKind() const;
    QString toastText() const;

    UrlOpenerRecorder urls;
};
