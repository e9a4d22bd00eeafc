#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>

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

    // Why no panel opened, so that a screen can say it in the app's language; what() stays the
    // English line for the log. `detail` is the desktop's name or the programs concerned.
    class Failure final : public std::runtime_error {
    public:
        enum class Reason { UnknownDesktop, NoPanelForDesktop, NotInstalled, DidNotStart };
        Failure(Reason reason, QString detail, const std::string &what)
            : std::runtime_error(what), reason(reason), detail(std::move(detail)) {}
        Reason reason;
        QString detail;
    };

    // Starts the first installed panel of the current desktop. Throws Failure with the reason when
    // the desktop has no known panel, none is installed or it does not start.
    static void open();

    // Replaces what open() does (tests).
    static void setOpenerForTesting(std::function<void()> opener);
};
