#pragma once

struct OrvantaPluginRegistrar;

// Opens addresses in the browser or the mail program. "canLaunch" and "launch" take {"url": text}
// and answer a boolean; only http and https addresses with a host and mailto addresses are opened,
// so that an address from outside can neither start a local program nor open a file.
class UrlLauncherPlugin final {
public:
    static constexpr char name[] = "url_launcher";
    static void registerWithRegistrar(OrvantaPluginRegistrar *registrar);
};
