/*
 * Installs the channel "native_gallery" and passes no method handlers for it.
 */
#include "plugins/native_gallery/native_gallery_plugin.h"

#include "plugins/plugin_channel.h"

void NativeGalleryPlugin::registerWithRegistrar(OrvantaPluginRegistrar *registrar) {
    orvanta::installPluginChannel(registrar, QString::fromLatin1(name));
}
