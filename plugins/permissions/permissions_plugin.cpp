#include "plugins/permissions/permissions_plugin.h"

#include "plugins/plugin_channel.h"

void PermissionsPlugin::registerWithRegistrar(OrvantaPluginRegistrar *registrar) {
    orvanta::installPluginChannel(registrar, QString::fromLatin1(name));
}
