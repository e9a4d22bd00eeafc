#pragma once

#include "features/market/scheduled_event.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>

#include <exception>
#include <optional>

namespace supabase {
class SupabaseClient;
}

// Reads and writes the scheduled meetings (table scheduled_events, which only administrators and
// managers may read or write) and asks the back end for the caller's next meeting. The list read
// throws its failure; every other operation catches its failures, logs them and answers a neutral
// value.
class ScheduledEventsService final {
public:
    ScheduledEventsService() = delete;

    // All meetings, earliest first. Throws the back end's BackendError, or the parse error of a row
    // it cannot read, so that a failed read is told from an empty calendar.
    static QCoro::Task<QList<ScheduledEvent>> getAllEvents();
    // The stored meeting; none on failure.
    static QCoro::Task<std::optional<ScheduledEvent>> createEvent(QString title, QString description, QString eventType,
                                                                  QString meetingLink, QDateTime start,
                                                                  int durationMinutes, int unlockMinutesBefore,
                                                                  QStringList targetAudience);
    // True only when a meeting of that id was changed (or deleted).
    static QCoro::Task<bool> updateEvent(QString id, QJsonObject changes);
    static QCoro::Task<bool> setEventLive(QString id, bool isLive);
    static QCoro::Task<bool> deleteEvent(QString id);
    // The next meeting for the caller: "anon", "free" or "premium". The back end decides the
    // tier from the session; the status can only lower it.
    static QCoro::Task<std::optional<ScheduledEvent>> getUpcomingEvent(QString userStatus);

    // Tests read through a client of their own (nullptr: the process-wide one).
    static void useClient(supabase::SupabaseClient *client);

private:
    static supabase::SupabaseClient &_supabase();
};
