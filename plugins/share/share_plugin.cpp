#include "plugins/share/share_plugin.h"

#include "plugins/plugin_channel.h"

void SharePlugin::registerWithRegistrar(OrvantaPluginRegistrar *registrar) {
    orvanta::installPluginChannel(registrar, QString::fromLatin1(name));
}
