#pragma once

struct OrvantaPluginRegistrar;

//
class SharePlugin final {
public:
    static constexpr char name[] = "share";
    static void registerWithRegistrar(OrvantaPluginRegistrar *registrar);
};
