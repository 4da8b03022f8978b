#pragma once

#include "platform/channel/binary_messenger.h"

#include <QString>

// What a plug-in gets at registration: the messenger to create its channels on.
class PluginRegistrar {
public:
    PluginRegistrar(BinaryMessenger* messenger, QString name)
        : m_messenger(messenger), m_name(std::move(name)) {}

    BinaryMessenger* messenger() const { return m_messenger; }
    const QString& name() const { return m_name; }

private:
    BinaryMessenger* m_messenger;
    QString m_name;
};

// The C entry point a plug-in library exports as "<name>_plugin_register".
extern "C" {
typedef void (*PluginRegisterFunction)(PluginRegistrar* registrar);
}
