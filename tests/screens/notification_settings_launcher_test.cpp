// Which panel opens the desktop's notification settings: fixed commands chosen by the desktop's
// names, and a clear failure where none is known.
#include "services/notification_settings_launcher.h"

#include "test_support.h"

#include <gtest/gtest.h>

using Command = NotificationSettingsLauncher::Command;

TEST(NotificationSettingsLauncher, ThePanelsOfEachDesktop) {
    const Command gnome{"gnome-control-center", {"notifications"}};
    const Command plasma{"systemsettings", {"kcm_notifications"}};
    const Command plasma5{"systemsettings5", {"kcm_notifications"}};
    const struct {
        const char *desktop;
        QList<Command> commands;
    } cases[] = {
        {"GNOME", {gnome}},
        {"ubuntu:GNOME", {gnome}},
        {"KDE", {plasma, plasma5}},
        {"kde", {plasma, plasma5}},
        {"XFCE", {{"xfce4-notifyd-config", {}}}},
        {"X-Cinnamon", {{"cinnamon-settings", {"notifications"}}}},
        {"MATE", {{"mate-notification-properties", {}}}},
        {"LXQt", {{"lxqt-config-notificationd", {}}}},
        {"Budgie:GNOME", {{"budgie-control-center", {"notifications"}}, gnome}},
        {"", {}},
        {"sway", {}},
        // A crafted value only ever selects from the fixed list.
        {"GNOME; rm -rf ~:$(reboot)", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NotificationSettingsLauncher::candidatesFor(QString::fromUtf8(c.desktop)), c.commands) << c.desktop;
}

TEST(NotificationSettingsLauncher, ADesktopWithoutAKnownPanelIsAnError) {
    const QByteArray before = qgetenv("XDG_CURRENT_DESKTOP");
    qputenv("XDG_CURRENT_DESKTOP", "no-such-desktop");
    EXPECT_THROW(NotificationSettingsLauncher::open(), std::runtime_error);
    qunsetenv("XDG_CURRENT_DESKTOP");
    try {
        NotificationSettingsLauncher::open();
        ADD_FAILURE() << "no desktop named must fail";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "the desktop is not known (XDG_CURRENT_DESKTOP is not set)");
    }
    if (!before.isNull())
        qputenv("XDG_CURRENT_DESKTOP", before);
}
