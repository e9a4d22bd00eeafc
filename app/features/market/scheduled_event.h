#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

// Where a meeting stands at one moment. The one rule every screen that shows a meeting uses (the
// managers' calendar, the members' pop-up, the chat's meeting card): live while its live flag is
// set or from just after its start to its end, finished once its end has passed without the flag,
// upcoming until its start. A flag a manager forgot to clear keeps it live.
enum class MeetingState { Upcoming, Live, Finished };
MeetingState meetingStateAt(const QDateTime &start, int durationMinutes, bool liveFlag, const QDateTime &now);

// One live meeting the administrators scheduled (video call, live session, webinar). Read
// strictly: a missing id or start, or a column of the wrong kind, fails the read.
struct ScheduledEvent {
    QString id;
    QString title = QStringLiteral("Spotkanie");
    std::optional<QString> description;
    QString eventType = QStringLiteral("zoom");
    std::optional<QString> meetingLink;
    QDateTime scheduledAt; // with "Z" or an offset a UTC instant, else local time
    int durationMinutes = 60;
    int unlockMinutesBefore = 15;
    QStringList targetAudience; // "ANON", "FREE", "PREMIUM"
    bool isLiveNow = false;
    // Only in the answer of get_upcoming_event: whole minutes to the start, whether the link may
    // be used now, and whether the meeting has a link at all (which the back end withholds until
    // it may be used).
    std::optional<int> minutesUntilStart;
    bool isLinkActive = false;
    bool hasMeetingLink = false;

    // Throws std::invalid_argument for a row it cannot read.
    static ScheduledEvent fromMap(const QJsonObject &row);
    // Who the stored audience names; a single level includes every level above it.
    static QStringList _parseTargetAudience(const QJsonValue &stored);

    QDateTime endsAt() const { return scheduledAt.addSecs(qint64(durationMinutes) * 60); }
    MeetingState stateAt(const QDateTime &now) const {
        return meetingStateAt(scheduledAt, durationMinutes, isLiveNow, now);
    }
    // Strictly inside the slot by the device clock.
    bool isHappening() const;
    bool hasEnded() const;
    // The start falls on today's date of the user's zone.
    bool isToday() const;
    QString timeUntilStartFormatted() const;
    QString eventTypeName() const;
    QString eventTypeIcon() const;
    QString toString() const;
};
