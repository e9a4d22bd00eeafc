#include "plugins/notifications/notifications_plugin.h"

#include "plugins/plugin_channel.h"

void NotificationsPlugin::registerWithRegistrar(OrvantaPluginRegistrar *registrar) {
    orvanta::installPluginChannel(registrar, QString::fromLatin1(name));
}
