#include "services/notification_settings_launcher.h"

#include <QProcess>
#include <QStandardPaths>

#include <stdexcept>

namespace {

using Command = NotificationSettingsLauncher::Command;

std::function<void()> &opener() {
    static std::function<void()> fn;
    return fn;
}

QList<Command> panelsOf(const QString &desktop) {
    const QString name = desktop.trimmed().toLower();
    if (name == u"gnome" || name == u"gnome-flashback" || name == u"gnome-classic" || name == u"unity" ||
        name == u"ubuntu")
        return {{QStringLiteral("gnome-control-center"), {QStringLiteral("notifications")}}};
    if (name == u"kde")
        return {{QStringLiteral("systemsettings"), {QStringLiteral("kcm_notifications")}},
                {QStringLiteral("systemsettings5"), {QStringLiteral("kcm_notifications")}}};
    if (name == u"xfce")
        return {{QStringLiteral("xfce4-notifyd-config"), {}}};
    if (name == u"x-cinnamon" || name == u"cinnamon")
        return {{QStringLiteral("cinnamon-settings"), {QStringLiteral("notifications")}}};
    if (name == u"mate")
        return {{QStringLiteral("mate-notification-properties"), {}}};
    if (name == u"lxqt")
        return {{QStringLiteral("lxqt-config-notificationd"), {}}};
    if (name == u"budgie")
        return {{QStringLiteral("budgie-control-center"), {QStringLiteral("notifications")}},
                {QStringLiteral("gnome-control-center"), {QStringLiteral("notifications")}}};
    return {};
}

} // namespace

QList<Command> NotificationSettingsLauncher::candidatesFor(const QString &currentDesktop) {
    QList<Command> commands;
    for (const QString &desktop : currentDesktop.split(u':', Qt::SkipEmptyParts))
        for (const Command &command : panelsOf(desktop))
            if (!commands.contains(command))
                commands.append(command);
    return commands;
}

void NotificationSettingsLauncher::open() {
    if (opener()) {
        opener()();
        return;
    }
    const QString desktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
    const QList<Command> candidates = candidatesFor(desktop);
    if (candidates.isEmpty()) {
        if (desktop.trimmed().isEmpty())
            throw Failure(Failure::Reason::UnknownDesktop, {},
                          "the desktop is not known (XDG_CURRENT_DESKTOP is not set)");
        throw Failure(Failure::Reason::NoPanelForDesktop, desktop,
                      "no notification settings are known for the desktop \"" + desktop.toStdString() + "\"");
    }
    QStringList tried;
    for (const Command &command : candidates) {
        const QString path = QStandardPaths::findExecutable(command.program);
        if (path.isEmpty()) {
            tried.append(command.program);
            continue;
        }
        if (!QProcess::startDetached(path, command.arguments))
            throw Failure(Failure::Reason::DidNotStart, command.program,
                          command.program.toStdString() + " did not start");
        return;
    }
    throw Failure(Failure::Reason::NotInstalled, tried.join(QStringLiteral(", ")),
                  "the desktop's notification settings are not installed (" +
                      tried.join(QStringLiteral(", ")).toStdString() + ")");
}

void NotificationSettingsLauncher::setOpenerForTesting(std::function<void()> fn) {
    opener() = std::move(fn);
}
