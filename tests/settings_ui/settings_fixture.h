#pragma once

#include "common/navigator.h"
#include "dashboard_fixture.h"

#include <QString>
#include <QStringList>

class QWidget;

// The dashboard's window and peers, with what the leaving dialogs need besides: the route
// names, clicks that let the event loop run, and the events of the bus as they arrive.
class SettingsFixture : public DashboardFixture {
protected:
    void SetUp() override;

    QStringList routeNames() const;
    QString topRoute() const;
    void click(QWidget* widget);
    // The text of a label of the top route.
    QString textOf(const QString& objectName) const;
    // A screenshot once a dismissed overlay has faded (on virtual time).
    void picture(const QString& name);
    // Waits (real time, for loopback replies) until the top route is name.
    bool waitForTop(const QString& name);

    // Every ShowWithdrawIconEvent, UpdateStateEvent and ShowQuitEvent since SetUp, as
    // "withdrawIcon:true", "updateState:OPERATOR_RUN_STATUE.OPERATOR_NON", "quit".
    QStringList events;

private:
    std::unique_ptr<QObject> m_listener;
};
