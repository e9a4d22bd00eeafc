#include "features/market/scheduled_event.h"

#include "core/clock.h"
#include "core/iso_date_time.h"
#include "core/json_fields.h"
#include "services/timezone_service.h"

#include <QJsonArray>

namespace {

constexpr const char *kRecord = "ScheduledEvent";

const QStringList &everyone() {
    static const QStringList levels{QStringLiteral("ANON"), QStringLiteral("FREE"), QStringLiteral("PREMIUM")};
    return levels;
}

} // namespace

MeetingState meetingStateAt(const QDateTime &start, int durationMinutes, bool liveFlag, const QDateTime &now) {
    if (liveFlag)
        return MeetingState::Live;
    if (now <= start)
        return MeetingState::Upcoming;
    return now > start.addSecs(qint64(durationMinutes) * 60) ? MeetingState::Finished : MeetingState::Live;
}

QStringList ScheduledEvent::_parseTargetAudience(const QJsonValue &stored) {
    if (stored.isNull() || stored.isUndefined())
        return everyone();
    if (stored.isArray()) {
        QStringList levels;
        for (const QJsonValue &element : stored.toArray())
            levels.append(json_fields::valueAsText(element).value_or(QStringLiteral("null")).toUpper());
        return levels;
    }
    const QString single = json_fields::valueAsText(stored).value_or(QString()).toLower();
    if (single == QLatin1String("premium"))
        return {QStringLiteral("PREMIUM")};
    if (single == QLatin1String("free"))
        return {QStringLiteral("FREE"), QStringLiteral("PREMIUM")};
    return everyone();
}

ScheduledEvent ScheduledEvent::fromMap(const QJsonObject &row) {
    using namespace json_fields;
    ScheduledEvent event;
    event.id = requiredText(row, QStringLiteral("id"), kRecord);
    const auto start =
        parseIsoDateTime(requiredText(row, QStringLiteral("scheduled_at"), kRecord), ZonelessTime::Local);
    if (!start)
        wrongKind(QStringLiteral("scheduled_at"), "an ISO-8601 date-time", kRecord);
    event.scheduledAt = *start;
    if (auto title = optionalText(row, QStringLiteral("title"), kRecord))
        event.title = *title;
    event.description = optionalText(row, QStringLiteral("description"), kRecord);
    if (auto type = optionalText(row, QStringLiteral("event_type"), kRecord))
        event.eventType = *type;
    event.meetingLink = optionalText(row, QStringLiteral("meeting_link"), kRecord);
    event.durationMinutes = optionalInt(row, QStringLiteral("duration_minutes"), kRecord).value_or(60);
    event.unlockMinutesBefore = optionalInt(row, QStringLiteral("unlock_minutes_before"), kRecord).value_or(15);
    event.targetAudience = _parseTargetAudience(row.value(QStringLiteral("target_audience")));
    event.isLiveNow = optionalFlag(row, QStringLiteral("is_live_now"), kRecord).value_or(false);
    event.minutesUntilStart = optionalInt(row, QStringLiteral("minutes_until_start"), kRecord);
    event.isLinkActive = optionalFlag(row, QStringLiteral("is_link_active"), kRecord).value_or(false);
    event.hasMeetingLink = optionalFlag(row, QStringLiteral("has_meeting_link"), kRecord).value_or(false) ||
                           !event.meetingLink.value_or(QString()).isEmpty();
    return event;
}

bool ScheduledEvent::isHappening() const {
    const QDateTime now = Clock::now();
    return now > scheduledAt && now < endsAt();
}

bool ScheduledEvent::hasEnded() const {
    return Clock::now() > endsAt();
}

bool ScheduledEvent::isToday() const {
    return TimezoneService::toUserTimezone(scheduledAt).date() == TimezoneService::toUserTimezone(Clock::now()).date();
}

QString ScheduledEvent::timeUntilStartFormatted() const {
    if (!minutesUntilStart)
        return QString();
    const int m = *minutesUntilStart;
    if (m <= 0)
        return isLiveNow || isHappening() ? QStringLiteral("🔴 LIVE") : QStringLiteral("Już trwa");
    if (m < 60)
        return QStringLiteral("za %1 min").arg(m);
    const int h = m / 60;
    const int r = m % 60;
    if (h < 24)
        return r == 0 ? QStringLiteral("za %1h").arg(h) : QStringLiteral("za %1h %2min").arg(h).arg(r);
    const int d = h / 24;
    const int k = h % 24;
    return k == 0 ? QStringLiteral("za %1d").arg(d) : QStringLiteral("za %1d %2h").arg(d).arg(k);
}

QString ScheduledEvent::eventTypeName() const {
    const QString type = eventType.toLower();
    if (type == QLatin1String("zoom"))
        return QStringLiteral("Zoom Meeting");
    if (type == QLatin1String("meet"))
        return QStringLiteral("Google Meet");
    if (type == QLatin1String("live"))
        return QStringLiteral("Live Session");
    if (type == QLatin1String("webinar"))
        return QStringLiteral("Webinar");
    return QStringLiteral("Spotkanie");
}

QString ScheduledEvent::eventTypeIcon() const {
    const QString type = eventType.toLower();
    if (type == QLatin1String("zoom"))
        return QStringLiteral("📹");
    if (type == QLatin1String("meet"))
        return QStringLiteral("🎥");
    if (type == QLatin1String("live"))
        return QStringLiteral("🔴");
    if (type == QLatin1String("webinar"))
        return QStringLiteral("🎓");
    return QStringLiteral("📅");
}

QString ScheduledEvent::toString() const {
    return QStringLiteral("ScheduledEvent(id: ") + id + QStringLiteral(", title: ") + title +
           QStringLiteral(", scheduledAt: ") + formatIsoDateTime(scheduledAt) + QStringLiteral(", isLiveNow: ") +
           (isLiveNow ? QStringLiteral("true") : QStringLiteral("false")) + u')';
}
