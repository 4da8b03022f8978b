/*
 * Keeps one stop function per shared poller, indexed by Order, and runs them in that order.
 */
#include "server/timers/shared_pollers.h"

#include <array>

namespace {
std::array<std::function<void()>, SharedPollers::Count>& stops() {
    static std::array<std::function<void()>, SharedPollers::Count> table;
    return table;
}
} // namespace

void SharedPollers::registerStop(Order order, std::function<void()> stop) {
    stops()[order] = std::move(stop);
}

void SharedPollers::stopAll() {
    // A poller that was not used yet has an empty entry, and calling an empty std::function
    // throws.
    for (const auto& stop : stops())
        if (stop) stop();
}
