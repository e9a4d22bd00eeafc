#include "plugins/url_launcher/url_launcher_plugin.h"

#include "plugins/plugin_channel.h"

#include <QDesktopServices>
#include <QJsonObject>
#include <QUrl>

namespace {
QUrl addressOf(const QJsonValue &arguments) {
    return QUrl(arguments.toObject().value(QStringLiteral("url")).toString(), QUrl::StrictMode);
}

// Web pages and mail, nothing that starts a local program or opens a file. Which of these a
// caller may open (an address from the back end only over https) is the caller's rule.
bool launchable(const QUrl &url) {
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"https" || scheme == u"http")
        return !url.host().isEmpty();
    return scheme == u"mailto" && url.path().contains(u'@');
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
