#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// Delivers encoded messages to the handler registered for a channel, in-process.
//
// The handler runs synchronously inside send(); the caller's reply callback always
// runs later, queued on this messenger's event loop, never re-entrantly. Each message
// gets exactly one reply: a second one is ignored, and a handler that drops its reply
// without answering produces the empty (not-implemented) reply.
class BinaryMessenger {
public:
    using Reply = std::function<void(const QByteArray& reply)>;
    using Handler = std::function<void(const QByteArray& message, const Reply& reply)>;

    BinaryMessenger();
    ~BinaryMessenger();
    BinaryMessenger(const BinaryMessenger&) = delete;
    BinaryMessenger& operator=(const BinaryMessenger&) = delete;

    // The application's messenger; plug-ins get it through their registrar.
    static BinaryMessenger& instance();

    // An empty handler removes the channel's handler.
    void setMessageHandler(const QString& channel, Handler handler);
    bool hasMessageHandler(const QString& channel) const;

    // With no handler the callback gets the empty (not-implemented) reply.
    void send(const QString& channel, const QByteArray& message, Reply callback);

private:
    QHash<QString, Handler> m_handlers;
    // Context for queued deliveries: replies still in the queue die with the messenger.
    std::unique_ptr<QObject> m_context;
};
