#include "plugins/url_launcher/url_launcher_plugin.h"

#include "plugins/plugin_channel.h"

#include <QDesktopServices>
#include <QJsonObject>
#include <QUrl>

namespace {
QUrl addressOf(const QJsonValue &arguments) {
    return QUrl(arguments.toObject().value(QStringLiteral("url")).toString(), QUrl::StrictMode);
}

bool launchable(const QUrl &url) {
    return url.isValid() && url.scheme() == u"https" && !url.host().isEmpty();
}
} // namespace

void UrlLauncherPlugin::registerWithRegistrar(OrvantaPluginRegistrar *registrar) {
    using orvanta::MethodResult;
    orvanta::installPluginChannel(registrar, QString::fromLatin1(name),
                                  {{QStringLiteral("canLaunch"),
                                    [](const QJsonValue &arguments) {
                                        return MethodResult::success(launchable(addressOf(arguments)));
                                    }},
                                   {QStringLiteral("launch"), [](const QJsonValue &arguments) {
                                        const QUrl url = addressOf(arguments);
                                        return MethodResult::success(launchable(url) && QDesktopServices::openUrl(url));
                                    }}});
}
