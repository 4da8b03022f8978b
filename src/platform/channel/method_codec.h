#pragma once

#include "platform/channel/method_call.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QVariant>

// What a reply envelope carried.
struct MethodReply {
    enum class Kind { Success, Error, NotImplemented };
    Kind kind = Kind::NotImplemented;
    QVariant value; // Success
    QString code;   // Error
    QString message;
    QVariant details;
};

// Method calls and reply envelopes on top of StandardCodec.
//   call:            string method name, then the arguments value
//   success reply:   byte 0, then the value
//   error reply:     byte 1, then string code, message (string or null), details
//   not implemented: an empty message
// Decoders throw CodecError on anything else.
class MethodCodec {
public:
    static QByteArray encodeMethodCall(const MethodCall& call);
    static MethodCall decodeMethodCall(QByteArrayView bytes);

    static QByteArray encodeSuccessEnvelope(const QVariant& value);
    static QByteArray encodeErrorEnvelope(const QString& code, const QString& message,
                                          const QVariant& details = {});
    static QByteArray encodeNotImplemented() { return {}; }
    static MethodReply decodeEnvelope(QByteArrayView bytes);
};
