#pragma once

#include "common/enums.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <typeindex>
#include <vector>

struct UpdateStateEvent {
    OPERATOR_RUN_STATUE runStatus;
};
struct ShowQuitEvent {};
struct ShowWithdrawIconEvent {
    bool visible;
};

// Process-wide broadcast of typed events. Delivery is asynchronous (after the firing code
// has returned) and in firing order; a listener gets the events of exactly its type fired
// after it subscribed, and nothing once its context object is gone.
class EventBus {
public:
    using SubscriptionId = quint64;

    template <typename Event>
    SubscriptionId on(QObject* context, std::function<void(const Event&)> listener) {
        return add(typeid(Event), context, [listener = std::move(listener)](const void* e) {
            listener(*static_cast<const Event*>(e));
        });
    }

    template <typename Event> void fire(Event event) {
        auto shared = std::make_shared<Event>(std::move(event));
        post(typeid(Event), [shared]() -> const void* { return shared.get(); });
    }

    void cancel(SubscriptionId id);

private:
    struct Listener {
        SubscriptionId id;
        QPointer<QObject> context;
        bool guarded;
        std::function<void(const void*)> call;
    };

    SubscriptionId add(std::type_index type, QObject* context,
                       std::function<void(const void*)> call);
    void post(std::type_index type, std::function<const void*()> event);

    std::map<std::type_index, std::vector<Listener>> m_listeners;
    SubscriptionId m_nextId = 1;
};

extern EventBus eventBus;
