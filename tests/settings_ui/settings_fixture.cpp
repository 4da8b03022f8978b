/*
 * Builds on the dashboard fixture by logging bus events as strings and by adding route, click and
 * screenshot helpers. SetUp registers one handler for each of three event types, and a handler
 * appends one string to events when its event arrives. The route helpers read the stack afresh on
 * each call, so waitForTop can poll topRoute while the event loop runs.
 */
#include "settings_fixture.h"

#include "common/event_bus.h"
#include "ui/ui_utils/toast_overlay.h"
#include "ui/widgets/route_stack.h"

#include <QLabel>
#include <QTest>

void SettingsFixture::SetUp() {
    DashboardFixture::SetUp();
    events.clear();
    m_listener = std::make_unique<QObject>();
    eventBus.on<ShowWithdrawIconEvent>(m_listener.get(), [this](const ShowWithdrawIconEvent& e) {
        events << QStringLiteral("withdrawIcon:") + (e.visible ? "true" : "false");
    });
    eventBus.on<UpdateStateEvent>(m_listener.get(), [this](const UpdateStateEvent& e) {
        events << QStringLiteral("updateState:") + toString(e.runStatus);
    });
    eventBus.on<ShowQuitEvent>(m_listener.get(),
                               [this](const ShowQuitEvent&) { events << QStringLiteral("quit"); });
}

QStringList SettingsFixture::routeNames() const {
    return routes()->routeNames();
}

QString SettingsFixture::topRoute() const {
    const QStringList names = routeNames();
    return names.isEmpty() ? QString() : names.last();
}

void SettingsFixture::click(QWidget* widget) {
    ASSERT_TRUE(widget);
    QTest::mouseClick(widget, Qt::LeftButton);
    settle();
}

QString SettingsFixture::textOf(const QString& objectName) const {
    const QLabel* label = find<QLabel>(objectName);
    return label ? label->text() : QStringLiteral("<no %1>").arg(objectName);
}

void SettingsFixture::picture(const QString& name) {
    settle();
    // A kind of None on a visible overlay means it is still fading, and the fade moves only with
    // the fake clock.
    if (overlay()->kind() == ToastOverlay::Kind::None && overlay()->isVisible())
        scheduler.advance(200);
    shoot(name);
}

bool SettingsFixture::waitForTop(const QString& name) {
    return waitUntil([&] { return topRoute() == name; });
}
