#pragma once

#include <QString>
#include <QStringList>

struct OrvantaEngine;
struct OrvantaPluginRegistrar;

// The application's own links. "getInitialLink" answers the link the program was started with, or
// null. Later links (a second start hands its link to the running program) form the link stream:
// once the application has called "listen", which answers the links that came before, each one
// is sent to it as the method "link" on the channel "app_links/links".
class AppLinksPlugin final {
public:
    static constexpr char name[] = "app_links";
    static constexpr char linksChannel[] = "app_links/links";
    // Links kept while the application does not listen yet; older ones are dropped first.
    static constexpr int maxWaitingLinks = 16;

    static void registerWithRegistrar(OrvantaPluginRegistrar *registrar);

    // The first argument that reads as an absolute orvanta: address or an https address with a
    // host; empty when there is none. Arguments are outside input: nothing else is passed on.
    static QString initialLink(const QStringList &arguments);

    // Puts a later link on the engine's link stream; answers false when the engine has no
    // plug-in of this kind or the link is not one initialLink() would accept.
    static bool addLink(OrvantaEngine *engine, const QString &link);
};
