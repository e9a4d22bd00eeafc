/*
 * Installs the channel "connectivity" and passes no method handlers for it.
 */
#include "plugins/connectivity/connectivity_plugin.h"

#include "plugins/plugin_channel.h"

void ConnectivityPlugin::registerWithRegistrar(OrvantaPluginRegistrar *registrar) {
    orvanta::installPluginChannel(registrar, QString::fromLatin1(name));
}
