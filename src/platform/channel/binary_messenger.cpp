/*
 * Routes a message to its channel's handler and guarantees the sender an answer. send() runs the
 * handler at once and gives it a reply function that shares one PendingReply. That object lets the
 * first answer through and, if none came, sends an empty one when its last owner lets go. Each
 * answer is posted to the context object's event loop, so callbacks run after send() has returned.
 */
#include "platform/channel/binary_messenger.h"

#include <QDebug>
#include <QMetaObject>
#include <QPointer>

namespace {

// Copies the bytes so that neither side holds the other's buffer.
QByteArray detached(const QByteArray& bytes) {
    // Building from pointer and size makes a deep copy; copying the QByteArray itself would only
    // share its buffer.
    return QByteArray(bytes.constData(), bytes.size());
}

// One message's reply slot: answered at most once, and answered empty when the
// handler lets go of it without a word.
class PendingReply {
public:
    PendingReply(QObject* context, QString channel, BinaryMessenger::Reply callback)
        : m_context(context), m_channel(std::move(channel)), m_callback(std::move(callback)) {}
    // Runs once the last copy of the reply function is gone, which may be long after send() if the
    // handler kept one.
    ~PendingReply() {
        if (!m_answered) {
            qWarning() << "channel" << m_channel << "dropped a message without replying";
            deliver(QByteArray());
        }
    }

    void answer(const QByteArray& reply) {
        if (m_answered) {
            qWarning() << "channel" << m_channel << "replied twice; the second reply is ignored";
            return;
        }
        m_answered = true;
        deliver(detached(reply));
    }

private:
    void deliver(QByteArray reply) {
        // Nothing to do when the messenger is gone or the sender passed no callback.
        if (!m_context || !m_callback) return;
        // A queued call waits for the event loop even on the same thread, and Qt discards it if
        // the context is destroyed first.
        QMetaObject::invokeMethod(
            m_context,
            [callback = std::move(m_callback), reply = std::move(reply)] { callback(reply); },
            Qt::QueuedConnection);
    }

    QPointer<QObject> m_context;
    QString m_channel;
    BinaryMessenger::Reply m_callback;
    bool m_answered = false;
};

} // namespace

BinaryMessenger::BinaryMessenger() : m_context(std::make_unique<QObject>()) {}

// Members go in reverse order, so the context dies before the handlers; a reply released by a
// dying handler then finds a null context and is not delivered.
BinaryMessenger::~BinaryMessenger() = default;

BinaryMessenger& BinaryMessenger::instance() {
    static BinaryMessenger messenger;
    return messenger;
}

void BinaryMessenger::setMessageHandler(const QString& channel, Handler handler) {
    if (handler)
        m_handlers.insert(channel, std::move(handler));
    else
        m_handlers.remove(channel);
}

bool BinaryMessenger::hasMessageHandler(const QString& channel) const {
    return m_handlers.contains(channel);
}

void BinaryMessenger::send(const QString& channel, const QByteArray& message, Reply callback) {
    // Shared, because std::function must be copyable and all copies of the reply must count as one
    // slot.
    auto pending = std::make_shared<PendingReply>(m_context.get(), channel, std::move(callback));
    const auto it = m_handlers.constFind(channel);
    if (it == m_handlers.cend()) {
        // Answering explicitly marks the slot, so its destructor does not warn of a dropped
        // message.
        pending->answer(QByteArray());
        return;
    }
    // A copy: the handler may replace itself while it runs.
    const Handler handler = it.value();
    handler(detached(message), [pending](const QByteArray& reply) { pending->answer(reply); });
}
