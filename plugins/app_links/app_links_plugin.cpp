#include "plugins/app_links/app_links_plugin.h"

#include "plugins/plugin_channel.h"

#include <QUrl>

QString AppLinksPlugin::initialLink(const QStringList &arguments) {
    for (const QString &argument : arguments) {
        const QUrl url(argument, QUrl::StrictMode);
        if (!url.isValid() || url.isRelative())
            continue;
        const QString scheme = url.scheme();
        if (scheme == u"orvanta" || (scheme == u"https" && !url.host().isEmpty()))
            return url.toString(QUrl::FullyEncoded);
    }
    return {};
}

void AppLinksPlugin::registerWithRegistrar(OrvantaPluginRegistrar *registrar) {
    const OrvantaEngine *engine = orvanta_plugin_registrar_get_engine(registrar);
    QStringList arguments;
    for (int i = 0; i < orvanta_engine_argument_count(engine); ++i)
        arguments.append(QString::fromUtf8(orvanta_engine_argument(engine, i)));
    const QString link = initialLink(arguments);
    orvanta::installPluginChannel(registrar, QString::fromLatin1(name),
                                  {{QStringLiteral("getInitialLink"), [link](const QJsonValue &) {
                                        return orvanta::MethodResult::success(link.isEmpty() ? QJsonValue()
                                                                                             : QJsonValue(link));
                                    }}});
}
