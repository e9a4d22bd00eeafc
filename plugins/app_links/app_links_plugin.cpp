/*
 * Filters application links and passes them to the application inside the engine. The start link
 * is fixed at registration and answered on request; a later link goes from addLink() over the
 * plug-in's channel into a LinkStream, which sends it on or keeps it until the application calls
 * "listen". Both ways use initialLink() as the single rule for what counts as a link.
 */
#include "plugins/app_links/app_links_plugin.h"

#include "plugins/plugin_channel.h"

#include <QJsonArray>
#include <QUrl>

#include <memory>

namespace {

// One per registration, shared by the "listen" and "addLink" handlers, which keep it alive.
struct LinkStream {
    OrvantaMessenger *messenger = nullptr;
    bool listening = false;
    QStringList waiting;

    void add(const QString &link) {
        if (listening) {
            const orvanta::MethodResult sent =
                orvanta::MethodChannel(messenger, QString::fromLatin1(AppLinksPlugin::linksChannel))
                    .invoke(QStringLiteral("link"), link);
            if (sent.ok)
                return;
            // Nobody answers any more: keep it for the next listener.
            listening = false;
        }
        waiting.append(link);
        // With 16 links waiting, a 17th pushes out the first.
        while (waiting.size() > AppLinksPlugin::maxWaitingLinks)
            waiting.removeFirst();
    }
};

} // namespace

QString AppLinksPlugin::initialLink(const QStringList &arguments) {
    for (const QString &argument : arguments) {
        const QUrl url(argument, QUrl::StrictMode);
        // Options and plain file names read as relative addresses and are passed over here.
        if (!url.isValid() || url.isRelative())
            continue;
        const QString scheme = url.scheme();
        if (scheme == u"orvanta" || (scheme == u"https" && !url.host().isEmpty()))
            return url.toString(QUrl::FullyEncoded);
    }
    return {};
}

bool AppLinksPlugin::addLink(OrvantaEngine *engine, const QString &link) {
    if (!engine)
        return false;
    const QString checked = initialLink({link});
    if (checked.isEmpty())
        return false;
    // Goes over the channel because the stream is known only to the handlers made at registration.
    // Without a handler the result is not ok, and the caller gets false.
    const orvanta::MethodResult result =
        orvanta::MethodChannel(orvanta_engine_get_messenger(engine), QString::fromLatin1(name))
            .invoke(QStringLiteral("addLink"), checked);
    return result.ok;
}

void AppLinksPlugin::registerWithRegistrar(OrvantaPluginRegistrar *registrar) {
    const OrvantaEngine *engine = orvanta_plugin_registrar_get_engine(registrar);
    QStringList arguments;
    for (int i = 0; i < orvanta_engine_argument_count(engine); ++i)
        arguments.append(QString::fromUtf8(orvanta_engine_argument(engine, i)));
    const QString link = initialLink(arguments);
    auto stream = std::make_shared<LinkStream>();
    stream->messenger = orvanta_plugin_registrar_get_messenger(registrar);
    orvanta::installPluginChannel(
        registrar, QString::fromLatin1(name),
        {{QStringLiteral("getInitialLink"),
          [link](const QJsonValue &) {
              return orvanta::MethodResult::success(link.isEmpty() ? QJsonValue() : QJsonValue(link));
          }},
         {QStringLiteral("listen"),
          [stream](const QJsonValue &) {
              // From here on add() sends directly, until a send fails. The waiting links are
              // copied into the answer before the list is cleared, so none is delivered twice.
              stream->listening = true;
              const QJsonArray waiting = QJsonArray::fromStringList(stream->waiting);
              stream->waiting.clear();
              return orvanta::MethodResult::success(waiting);
          }},
         {QStringLiteral("addLink"), [stream](const QJsonValue &arguments) {
              // Checked here as well, since the channel method takes whatever it is given; an
              // argument that is not a string becomes empty and is refused.
              const QString checked = initialLink({arguments.toString()});
              if (checked.isEmpty())
                  return orvanta::MethodResult::error(QStringLiteral("bad_link"), QStringLiteral("not an application link"));
              stream->add(checked);
              return orvanta::MethodResult::success(true);
          }}});
}
