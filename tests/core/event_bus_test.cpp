/*
 * Checks that the event bus queues each event and hands it over from the Qt event loop, to
 * listeners of that event type. Listeners are tied to a context object and can also be cancelled
 * by id.
 */
#include "common/event_bus.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

TEST(EventBus, DeliversLaterInFiringOrderByExactType) {
    EventBus bus;
    QObject owner;
    QStringList seen;
    bus.on<ShowWithdrawIconEvent>(&owner, [&](const ShowWithdrawIconEvent& e) {
        seen << (e.visible ? "withdraw:on" : "withdraw:off");
    });
    bus.on<UpdateStateEvent>(&owner,
                             [&](const UpdateStateEvent& e) { seen << toString(e.runStatus); });
    // The two types are fired interleaved, so separate queues per type would show up as a wrong
    // order.
    bus.fire(ShowWithdrawIconEvent{true});
    bus.fire(UpdateStateEvent{OPERATOR_RUN_STATUE::OPERATOR_NON});
    bus.fire(ShowQuitEvent{}); // nobody listens: dropped
    bus.fire(ShowWithdrawIconEvent{false});
    EXPECT_TRUE(seen.isEmpty()) << "delivery waits until the firing code has returned";
    QCoreApplication::processEvents();
    EXPECT_EQ(seen,
              (QStringList{"withdraw:on", "OPERATOR_RUN_STATUE.OPERATOR_NON", "withdraw:off"}));
}

TEST(EventBus, ListenersSeeOnlyLaterEventsAndNothingOnceTheirContextIsGone) {
    EventBus bus;
    int early = 0, late = 0;
    auto owner = std::make_unique<QObject>();
    bus.on<ShowQuitEvent>(owner.get(), [&](const ShowQuitEvent&) { ++early; });
    bus.fire(ShowQuitEvent{});
    QObject other;
    bus.on<ShowQuitEvent>(&other, [&](const ShowQuitEvent&) { ++late; });
    QCoreApplication::processEvents();
    EXPECT_EQ(early, 1);
    EXPECT_EQ(late, 0);

    bus.fire(ShowQuitEvent{});
    // The owner goes while an event is still waiting, so its listener must be skipped at delivery,
    // not only at firing.
    owner.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(early, 1);
    EXPECT_EQ(late, 1);

    // Adds 10 rather than 1, so a listener that survived its cancelling would give 12 instead of
    // 2.
    const auto id = bus.on<ShowQuitEvent>(&other, [&](const ShowQuitEvent&) { late += 10; });
    bus.cancel(id);
    bus.fire(ShowQuitEvent{});
    QCoreApplication::processEvents();
    EXPECT_EQ(late, 2);
}

} // namespace
