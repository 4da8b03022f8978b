#pragma once

#include "platform/channel/binary_messenger.h"
#include "platform/channel/method_call.h"
#include "platform/channel/method_result.h"
#include "platform/channel/platform_exception.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QVariant>

#include <functional>

// A named channel of method calls over a BinaryMessenger. Every value crosses
// encoded, so the two sides never share an object.
class MethodChannel {
public:
    using MethodCallHandler = std::function<void(const MethodCall& call, MethodResult& result)>;

    MethodChannel(BinaryMessenger* messenger, QString name);

    const QString& name() const { return m_name; }

    // Plug-in side. The handler must answer through result before it returns; a call
    // it leaves unanswered, or one that cannot be decoded, is answered not-implemented.
    // An empty handler unregisters the channel.
    void setMethodCallHandler(MethodCallHandler handler) const;

    // Application side. Throws PlatformException on an error reply,
    // MissingPluginException when nobody implements the method, CodecError on a
    // reply that cannot be decoded.
    QCoro::Task<QVariant> invokeMethod(QString method, QVariant arguments = {}) const;

private:
    BinaryMessenger* m_messenger;
    QString m_name;
};
