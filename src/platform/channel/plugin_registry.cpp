/*
 * Loads plug-ins and keeps one registrar per name. loadPlugin resolves the library's entry and
 * hands it to registerPlugin, which runs it and stores the registrar that later makes hasPlugin
 * true.
 */
#include "platform/channel/plugin_registry.h"

#include <QDebug>
#include <QLibrary>

PluginRegistry::PluginRegistry(BinaryMessenger* messenger) : m_messenger(messenger) {}

PluginRegistry& PluginRegistry::instance() {
    static PluginRegistry registry(&BinaryMessenger::instance());
    return registry;
}

bool PluginRegistry::loadPlugin(const QString& libraryPath, const QString& name) {
    if (hasPlugin(name)) return true;
    // QLibrary's destructor does not unload, so the resolved function stays valid after this local
    // object is gone.
    QLibrary library(libraryPath);
    const QByteArray entry = (name + QStringLiteral("_plugin_register")).toUtf8();
    auto registerFunction =
        reinterpret_cast<PluginRegisterFunction>(library.resolve(entry.constData()));
    if (!registerFunction) {
        qWarning().noquote() << "plug-in" << name << "not loaded:" << library.errorString();
        return false;
    }
    return registerPlugin(name, registerFunction);
}

bool PluginRegistry::registerPlugin(const QString& name, PluginRegisterFunction registerFunction) {
    if (hasPlugin(name)) return true;
    if (!registerFunction) return false;
    auto registrar = std::make_unique<PluginRegistrar>(m_messenger, name);
    registerFunction(registrar.get());
    // Moving the unique_ptr keeps the registrar's address, so a pointer the plug-in kept remains
    // good.
    m_registrars.emplace(name, std::move(registrar));
    return true;
}
