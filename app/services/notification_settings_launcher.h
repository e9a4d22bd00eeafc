#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// Opens the desktop's own notification settings, where the member manages how this application
// notifies. Linux has no standard for opening an application's settings page, so the desktop's
// settings panel is started directly: a program and fixed arguments chosen from
// XDG_CURRENT_DESKTOP, started without a shell.
class NotificationSettingsLauncher final {
public:
    struct Command {
        QString program;
        QStringList arguments;
        bool operator==(const Command &) const = default;
    };

    // The panels to try for an XDG_CURRENT_DESKTOP value (names separated by colons, any case), in
    // order; empty for desktops without a known panel.
    static QList<Command> candidatesFor(const QString &currentDesktop);

    // Starts the first installed panel of the current desktop. Throws std::runtime_error with the
    // reason when the desktop has no known panel, none is installed or it does not start.
    static void open();

    // Replaces what open() does (tests).
    static void setOpenerForTesting(std::function<void()> opener);
};
