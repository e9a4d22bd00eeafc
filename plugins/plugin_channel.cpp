#include "plugins/plugin_channel.h"

namespace orvanta {

void installPluginChannel(OrvantaPluginRegistrar *registrar, const QString &channel,
                          QHash<QString, PluginMethod> methods) {
    MethodChannel(orvanta_plugin_registrar_get_messenger(registrar), channel)
        .setMethodCallHandler([methods = std::move(methods)](const QString &method, const QJsonValue &arguments) {
            const auto it = methods.constFind(method);
            return it == methods.constEnd() ? MethodResult::notImplemented() : (*it)(arguments);
        });
}

} // namespace orvanta
