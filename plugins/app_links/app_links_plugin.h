#pragma once

#include <QString>
#include <QStringList>

struct OrvantaPluginRegistrar;

// The application's own links. "getInitialLink" answers the link the program was started with, or
// null. A second start is a process of its own (there is no single-instance hand-over), so no
// later link arrives while the program runs.
class AppLinksPlugin final {
public:
    static constexpr char name[] = "app_links";
    static void registerWithRegistrar(OrvantaPluginRegistrar *registrar);

    // The first argument that reads as an absolute orvanta: address or an https address with a
    // host; empty when there is none. Arguments are outside input: nothing else is passed on.
    static QString initialLink(const QStringList &arguments);
};
