/*
 * Names the "messaging_core" channel and declares the function that installs it.
 */
#pragma once

struct OrvantaPluginRegistrar;

//
class MessagingCorePlugin final {
public:
    static constexpr char name[] = "messaging_core";
    static void registerWithRegistrar(OrvantaPluginRegistrar *registrar);
};
