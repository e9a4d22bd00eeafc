#pragma once

#include <QString>

#include <optional>

// The screens a payload's "screen" key can name.
enum class NotificationDestination { signalDetail, macroCalendar, login, home, newsroom };

// "signalDetail", "macroCalendar", "login", "home", "newsroom" and "news", in any letter case.
std::optional<NotificationDestination> toNotificationDestination(const QString &text);
// "NotificationDestination." and the value's name, as log lines show it.
QString notificationDestinationText(NotificationDestination destination);
