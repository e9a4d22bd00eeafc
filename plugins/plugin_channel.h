#pragma once

#include "engine/method_channel.h"

#include <QHash>

namespace orvanta {

using PluginMethod = std::function<MethodResult(const QJsonValue &arguments)>;

// Installs a plug-in's channel on the registrar's messenger: each call runs the method of that
// name, and a method the plug-in does not have answers "not implemented".
void installPluginChannel(OrvantaPluginRegistrar *registrar, const QString &channel,
                          QHash<QString, PluginMethod> methods = {});

} // namespace orvanta
