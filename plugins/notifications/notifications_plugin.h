#pragma once

#include <QString>

struct OrvantaPluginRegistrar;

// Operating-system notifications through the desktop's notification server (D-Bus). On the channel
// "notifications": "initialize" {"appName"} sets up the server connection and fails when there is
// no server; "show" {"key", "title", "body"} sends one notification. A click on a notification is
// sent back as the method "click" with its key, and its closing as "closed", on the channel
// "notifications/events".
class NotificationsPlugin final {
public:
    static constexpr char name[] = "notifications";
    static constexpr char eventsChannel[] = "notifications/events";

    static void registerWithRegistrar(OrvantaPluginRegistrar *registrar);

    // Plug-ins registered from now on reach the notification server on this bus instead of the
    // session bus (an empty address restores it). For tests.
    static void setBusAddressForTesting(const QString &address);
};
