/*
 * Installs the channel "file_selector" and passes no method handlers for it.
 */
#include "plugins/file_selector/file_selector_plugin.h"

#include "plugins/plugin_channel.h"

void FileSelectorPlugin::registerWithRegistrar(OrvantaPluginRegistrar *registrar) {
    orvanta::installPluginChannel(registrar, QString::fromLatin1(name));
}
