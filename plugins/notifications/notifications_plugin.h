#pragma once

struct OrvantaPluginRegistrar;

//
class NotificationsPlugin final {
public:
    static constexpr char name[] = "notifications";
    static void registerWithRegistrar(OrvantaPluginRegistrar *registrar);
};
