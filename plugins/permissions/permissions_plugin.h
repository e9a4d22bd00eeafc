#pragma once

struct OrvantaPluginRegistrar;

//
class PermissionsPlugin final {
public:
    static constexpr char name[] = "permissions";
    static void registerWithRegistrar(OrvantaPluginRegistrar *registrar);
};
