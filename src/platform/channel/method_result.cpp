/*
 * Encodes a handler's answer and passes it to the messenger's reply function. Each public answer
 * goes through claim() first, so the first one wins and later ones are not even encoded.
 */
#include "platform/channel/method_result.h"

#include "platform/channel/codec_error.h"
#include "platform/channel/method_codec.h"

#include <QDebug>

bool MethodResult::claim() {
    if (m_replied) {
        qWarning() << "method call answered more than once; the extra reply is ignored";
        return false;
    }
    // Set before encoding and sending, so hasReplied() is already true while the reply goes out.
    m_replied = true;
    return true;
}

void MethodResult::success(const QVariant& value) {
    if (!claim()) return;
    QByteArray envelope;
    try {
        // A value the codec refuses turns the success into an error reply, which invokeMethod
        // throws as a PlatformException with code CODEC_ERROR.
        envelope = MethodCodec::encodeSuccessEnvelope(value);
    } catch (const CodecError& e) {
        // The caller still gets an answer rather than waiting forever.
        envelope = MethodCodec::encodeErrorEnvelope(QStringLiteral("CODEC_ERROR"),
                                                    QString::fromStdString(e.what()));
    }
    m_reply(envelope);
}

void MethodResult::error(const QString& code, const QString& message, const QVariant& details) {
    if (!claim()) return;
    QByteArray envelope;
    try {
        envelope = MethodCodec::encodeErrorEnvelope(code, message, details);
    } catch (const CodecError&) {
        // Details the codec cannot carry are dropped; code and message still arrive.
        envelope = MethodCodec::encodeErrorEnvelope(code, message);
    }
    m_reply(envelope);
}

void MethodResult::notImplemented() {
    if (!claim()) return;
    // The empty message is what invokeMethod reports as MissingPluginException.
    m_reply(MethodCodec::encodeNotImplemented());
}
