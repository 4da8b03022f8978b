#pragma once

#include "platform/channel/binary_messenger.h"

#include <QString>
#include <QVariant>

// The plug-in side's answer to one call. Exactly one of success, error or
// notImplemented takes effect; later ones are ignored with a warning.
class MethodResult {
public:
    explicit MethodResult(BinaryMessenger::Reply reply) : m_reply(std::move(reply)) {}

    void success(const QVariant& value = {});
    void error(const QString& code, const QString& message, const QVariant& details = {});
    void notImplemented();

    bool hasReplied() const { return m_replied; }

private:
    bool claim();

    BinaryMessenger::Reply m_reply;
    bool m_replied = false;
};
