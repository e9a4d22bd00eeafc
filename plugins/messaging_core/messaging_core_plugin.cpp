/*
 * Installs the channel "messaging_core" and passes no method handlers for it.
 */
#include "plugins/messaging_core/messaging_core_plugin.h"

#include "plugins/plugin_channel.h"

void MessagingCorePlugin::registerWithRegistrar(OrvantaPluginRegistrar *registrar) {
    orvanta::installPluginChannel(registrar, QString::fromLatin1(name));
}
