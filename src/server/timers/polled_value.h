#pragma once

#include "common/payload_error.h"
#include "common/result_map.h"
#include "platform/logging.h"

#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

// What a poller hands its screens: the value its reader makes of a reply, or none for a failed
// request (its client has said why) or a reply that does not read, logged here, the one place
// for it. Screens never read reply maps themselves.
template <typename T>
std::optional<T> readPolled(const char* poller, const QVariantMap& reply,
                            T (*reader)(const QVariantMap&)) {
    if (isFailure(reply)) return std::nullopt;
    try {
        return reader(reply);
    } catch (const PayloadError& e) {
        qCWarning(lcNetwork).noquote()
            << QString::fromLatin1(poller) + QStringLiteral(": reply not read: ") + e.what();
        return std::nullopt;
    }
}

// A poller delivers its reply maps unchanged; a view hands it this, which gives the view's typed
// callback the value read from each.
template <typename T>
std::function<void(const QVariantMap&)>
typedDelivery(const char* poller, T (*reader)(const QVariantMap&),
              std::type_identity_t<std::function<void(const std::optional<T>&)>> callback) {
    return [poller, reader, callback = std::move(callback)](const QVariantMap& reply) {
        callback(readPolled(poller, reply, reader));
    };
}
