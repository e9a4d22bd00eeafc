/*
 * Installs the channel "emoji_picker" and passes no method handlers for it.
 */
#include "plugins/emoji_picker/emoji_picker_plugin.h"

#include "plugins/plugin_channel.h"

void EmojiPickerPlugin::registerWithRegistrar(OrvantaPluginRegistrar *registrar) {
    orvanta::installPluginChannel(registrar, QString::fromLatin1(name));
}
