/*
 * Turns method calls into messages and replies back into values or exceptions. On the calling side
 * invokeMethod encodes the call, suspends in ReplyAwaiter and decodes the envelope that arrives.
 * On the plug-in side the registered lambda decodes the call, runs the handler with a MethodResult
 * and fills in not-implemented if no answer was given. Both sides share only the messenger and the
 * channel name.
 */
#include "platform/channel/method_channel.h"

#include "platform/channel/codec_error.h"
#include "platform/channel/method_codec.h"

#include <QDebug>

#include <coroutine>
#include <exception>

namespace {

// Suspends the coroutine until the messenger's (always queued) reply arrives.
class ReplyAwaiter {
public:
    ReplyAwaiter(BinaryMessenger* messenger, QString channel, QByteArray message)
        : m_messenger(messenger), m_channel(std::move(channel)), m_message(std::move(message)) {}

    bool await_ready() const noexcept { return false; }
    // The awaiter lives in the suspended coroutine's frame, so capturing this holds until the
    // resume. The reply must be stored first, and nothing may follow resume(), which can destroy
    // the awaiter.
    void await_suspend(std::coroutine_handle<> handle) {
        m_messenger->send(m_channel, m_message, [this, handle](const QByteArray& reply) {
            m_reply = reply;
            handle.resume();
        });
    }
    QByteArray await_resume() { return std::move(m_reply); }

private:
    BinaryMessenger* m_messenger;
    QString m_channel;
    QByteArray m_message;
    QByteArray m_reply;
};

} // namespace

MethodChannel::MethodChannel(BinaryMessenger* messenger, QString name)
    : m_messenger(messenger), m_name(std::move(name)) {}

void MethodChannel::setMethodCallHandler(MethodCallHandler handler) const {
    // Wrapped in the lambda below, an empty handler would look like a real one to the messenger
    // and the channel would stay registered.
    if (!handler) {
        m_messenger->setMessageHandler(m_name, {});
        return;
    }
    m_messenger->setMessageHandler(
        m_name, [name = m_name, handler = std::move(handler)](const QByteArray& message,
                                                              const BinaryMessenger::Reply& reply) {
            // Lives only for this call, so a handler must not keep a reference to it.
            MethodResult result(reply);
            MethodCall call;
            try {
                call = MethodCodec::decodeMethodCall(message);
            } catch (const CodecError& e) {
                qWarning() << "channel" << name << "received a malformed call:" << e.what();
                result.notImplemented();
                return;
            }
            try {
                // An exception does not undo an answer already given; one thrown before any answer
                // ends in the not-implemented reply below.
                handler(call, result);
            } catch (const std::exception& e) {
                qWarning() << "channel" << name << "handler failed on" << call.method << ":"
                           << e.what();
            }
            if (!result.hasReplied()) result.notImplemented();
        });
}

QCoro::Task<QVariant> MethodChannel::invokeMethod(QString method, QVariant arguments) const {
    // Copies: the channel object may be gone by the time the reply arrives.
    BinaryMessenger* messenger = m_messenger;
    const QString channel = m_name;
    // Encoding comes before the wait, so a CodecError from it reaches the awaiting caller with
    // nothing sent.
    const QByteArray message = MethodCodec::encodeMethodCall({method, arguments});
    const QByteArray bytes = co_await ReplyAwaiter(messenger, channel, message);
    const MethodReply reply = MethodCodec::decodeEnvelope(bytes);
    switch (reply.kind) {
    case MethodReply::Kind::Success: co_return reply.value;
    case MethodReply::Kind::Error:
        throw PlatformException(reply.code, reply.message, reply.details);
    case MethodReply::Kind::NotImplemented: break;
    }
    // An unregistered channel also ends here, since its empty reply decodes as NotImplemented.
    throw MissingPluginException(method, channel);
}
