#pragma once

struct OrvantaPluginRegistrar;

// Opens addresses in the browser. "canLaunch" and "launch" take {"url": text} and answer a
// boolean; only https addresses with a host are opened, so that an address from outside can
// neither start a local program nor open a file.
class UrlLauncherPlugin final {
public:
    static constexpr char name[] = "url_launcher";
    static void registerWithRegistrar(OrvantaPluginRegistrar *registrar);
};
