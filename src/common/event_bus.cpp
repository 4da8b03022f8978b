/*
 * Keeps the listeners by event type and delivers each fired event later, from a zero-delay timer
 * on the application object. post notes only the ids of the listeners, and the delivery looks each
 * one up again, so one cancelled in between is skipped. No lock guards the map.
 */
#include "common/event_bus.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>

EventBus eventBus;

EventBus::SubscriptionId EventBus::add(std::type_index type, QObject* context,
                                       std::function<void(const void*)> call) {
    const SubscriptionId id = m_nextId++;
    // The flag records that a context was given: a null QPointer alone cannot tell a destroyed
    // context from one that was never there.
    m_listeners[type].push_back({id, context, context != nullptr, std::move(call)});
    return id;
}

void EventBus::cancel(SubscriptionId id) {
    for (auto& [type, listeners] : m_listeners)
        std::erase_if(listeners, [id](const Listener& l) { return l.id == id; });
}

void EventBus::post(std::type_index type, std::function<const void*()> event) {
    // The listeners are those subscribed when the event is fired.
    std::vector<SubscriptionId> targets;
    for (const Listener& l : m_listeners[type])
        targets.push_back(l.id);
    if (targets.empty()) return;
    // The captured event function shares ownership of the event, so the payload pointer stays
    // valid until the last listener has returned.
    QTimer::singleShot(0, QCoreApplication::instance(), [this, type, targets, event] {
        const void* payload = event();
        for (SubscriptionId id : targets) {
            // Looked up afresh for each id, because the previous listener may have subscribed or
            // cancelled and so moved the elements.
            auto& listeners = m_listeners[type];
            auto it = std::find_if(listeners.begin(), listeners.end(),
                                   [id](const Listener& l) { return l.id == id; });
            if (it == listeners.end()) continue;
            if (it->guarded && it->context.isNull()) {
                listeners.erase(it);
                continue;
            }
            auto call = it->call; // the listener may cancel itself
            call(payload);
        }
    });
}
