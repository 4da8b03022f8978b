#pragma once

#include "platform/channel/binary_messenger.h"
#include "platform/channel/plugin_registrar.h"

#include <QString>

#include <map>
#include <memory>

// Registers plug-ins with a messenger: from a shared library through its exported
// entry "<name>_plugin_register", or from a function linked into the process.
// Libraries stay loaded for the life of the process: their handlers live on in the
// messenger.
class PluginRegistry {
public:
    explicit PluginRegistry(BinaryMessenger* messenger);

    // Uses BinaryMessenger::instance().
    static PluginRegistry& instance();

    // False (with a warning) when the library or its entry cannot be loaded; calls on
    // the plug-in's channels then fail as not implemented. Registering a name twice is
    // a no-op that reports true.
    bool loadPlugin(const QString& libraryPath, const QString& name);
    bool registerPlugin(const QString& name, PluginRegisterFunction registerFunction);

    bool hasPlugin(const QString& name) const { return m_registrars.count(name) > 0; }

private:
    BinaryMessenger* m_messenger;
    std::map<QString, std::unique_ptr<PluginRegistrar>> m_registrars;
};
