/*
 * Translates the text of a payload's screen key into an enum value, and an enum value into text
 * for the log. The two are not inverses: "NotificationDestination.home" is not accepted as input.
 */
#include "notifications/notification_destination.h"

std::optional<NotificationDestination> toNotificationDestination(const QString &text) {
    // The input is lower-cased once, so the literals below must be lower case to match.
    const QString key = text.toLower();
    if (key == u"signaldetail")
        return NotificationDestination::signalDetail;
    if (key == u"macrocalendar")
        return NotificationDestination::macroCalendar;
    if (key == u"login")
        return NotificationDestination::login;
    if (key == u"home")
        return NotificationDestination::home;
    if (key == u"newsroom" || key == u"news")
        return NotificationDestination::newsroom;
    return std::nullopt;
}

QString notificationDestinationText(NotificationDestination destination) {
    // There is no default case, so compilers can warn when a new enumerator lacks its text.
    switch (destination) {
    case NotificationDestination::signalDetail:
        return QStringLiteral("NotificationDestination.signalDetail");
    case NotificationDestination::macroCalendar:
        return QStringLiteral("NotificationDestination.macroCalendar");
    case NotificationDestination::login:
        return QStringLiteral("NotificationDestination.login");
    case NotificationDestination::home:
        return QStringLiteral("NotificationDestination.home");
    case NotificationDestination::newsroom:
        return QStringLiteral("NotificationDestination.newsroom");
    }
    return {};
}
