#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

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
