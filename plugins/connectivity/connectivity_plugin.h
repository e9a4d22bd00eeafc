/*
 * Names the "connectivity" channel and declares the function that installs it.
 */
#pragma once

struct OrvantaPluginRegistrar;

//
class ConnectivityPlugin final {
public:
    static constexpr char name[] = "connectivity";
    static void registerWithRegistrar(OrvantaPluginRegistrar *registrar);
};
