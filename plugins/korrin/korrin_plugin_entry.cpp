#include "korrin_plugin.h"

// The one symbol the library exports; the host's PluginRegistry looks it up by name.
extern "C" __attribute__((visibility("default"))) void
korrin_plugin_register(PluginRegistrar* registrar) {
    KorrinPlugin::registerWith(registrar);
}
