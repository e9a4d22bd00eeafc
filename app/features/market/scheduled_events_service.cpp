#include "features/market/scheduled_events_service.h"

#include "core/iso_date_time.h"
#include "core/log.h"
#include "core/stream.h"
#include "supabase/supabase_client.h"

#include <QJsonArray>
#include <QPointer>

#include <exception>
#include <stdexcept>

using supabase::SupabaseClient;

namespace {

const QString kTable = QStringLiteral("scheduled_events");

QPointer<SupabaseClient> &overrideClient() {
    static QPointer<SupabaseClient> client;
    return client;
}

void logFailure(const QString &prefix, std::exception_ptr failure) {
    Log::print(prefix + streamErrorMessage(failure));
}

} // namespace

void ScheduledEventsService::useClient(SupabaseClient *client) {
    overrideClient() = client;
}

SupabaseClient &ScheduledEventsService::_supabase() {
    if (SupabaseClient *client = overrideClient().data())
        return *client;
    return SupabaseClient::instance();
}

QCoro::Task<QList<ScheduledEvent>> ScheduledEventsService::getAllEvents() {
    std::exception_ptr failure;
    try {
        const auto result = co_await _supabase().from(kTable).select().order(QStringLiteral("scheduled_at")).execute();
        QList<ScheduledEvent> events;
        for (const QJsonObject &row : result.rows())
            events.append(ScheduledEvent::fromMap(row));
        co_return events;
    } catch (...) {
        failure = std::current_exception();
    }
    logFailure(QStringLiteral("❌ [EVENTS] Error getting all events: "), failure);
    std::rethrow_exception(failure);
}

QCoro::Task<std::optional<ScheduledEvent>> ScheduledEventsService::createEvent(QString title, QString description,
                                                                               QString eventType, QString meetingLink,
                                                                               QDateTime start, int durationMinutes,
                                                                               int unlockMinutesBefore,
                                                                               QStringList targetAudience) {
    std::exception_ptr failure;
    try {
        SupabaseClient &client = _supabase();
        const auto user = client.auth().currentUser();
        const QJsonObject row{
            {QStringLiteral("title"), title},
            {QStringLiteral("description"), description},
            {QStringLiteral("event_type"), eventType},
            {QStringLiteral("meeting_link"), meetingLink},
            {QStringLiteral("scheduled_at"), formatIsoDateTime(start.toUTC())},
            {QStringLiteral("duration_minutes"), durationMinutes},
            {QStringLiteral("unlock_minutes_before"), unlockMinutesBefore},
            {QStringLiteral("target_audience"), QJsonArray::fromStringList(targetAudience)},
            {QStringLiteral("created_by"), user ? QJsonValue(user->id) : QJsonValue(QJsonValue::Null)},
        };
        const auto result = co_await client.from(kTable).insert(row).select().single().execute();
        const auto stored = result.row();
        if (!stored)
            throw std::runtime_error("the stored meeting did not come back");
        ScheduledEvent event = ScheduledEvent::fromMap(*stored);
        Log::print(QStringLiteral("✅ [EVENTS] Created event: ") + title);
        co_return event;
    } catch (...) {
        failure = std::current_exception();
    }
    logFailure(QStringLiteral("❌ [EVENTS] Error creating event: "), failure);
    co_return std::nullopt;
}

QCoro::Task<bool> ScheduledEventsService::updateEvent(QString id, QJsonObject changes) {
    std::exception_ptr failure;
    try {
        // The changed rows come back, so that an id that matches nothing is no success.
        const auto result = co_await _supabase()
                                .from(kTable)
                                .update(changes)
                                .eq(QStringLiteral("id"), id)
                                .select(QStringLiteral("id"))
                                .execute();
        if (result.rows().isEmpty())
            throw std::runtime_error("no meeting was changed: " + id.toStdString());
        Log::print(QStringLiteral("✅ [EVENTS] Updated event: ") + id);
        co_return true;
    } catch (...) {
        failure = std::current_exception();
    }
    logFailure(QStringLiteral("❌ [EVENTS] Error updating event: "), failure);
    co_return false;
}

QCoro::Task<bool> ScheduledEventsService::setEventLive(QString id, bool isLive) {
    QJsonObject changes{{QStringLiteral("is_live_now"), isLive}};
    co_return co_await updateEvent(std::move(id), std::move(changes));
}

QCoro::Task<bool> ScheduledEventsService::deleteEvent(QString id) {
    std::exception_ptr failure;
    try {
        const auto result = co_await _supabase()
                                .from(kTable)
                                .remove()
                                .eq(QStringLiteral("id"), id)
                                .select(QStringLiteral("id"))
                                .execute();
        if (result.rows().isEmpty())
            throw std::runtime_error("no meeting was deleted: " + id.toStdString());
        Log::print(QStringLiteral("✅ [EVENTS] Deleted event: ") + id);
        co_return true;
    } catch (...) {
        failure = std::current_exception();
    }
    logFailure(QStringLiteral("❌ [EVENTS] Error deleting event: "), failure);
    co_return false;
}

QCoro::Task<std::optional<ScheduledEvent>> ScheduledEventsService::getUpcomingEvent(QString userStatus) {
    std::exception_ptr failure;
    try {
        const QJsonObject params{{QStringLiteral("p_user_status"), userStatus}};
        const auto result = co_await _supabase().rpc(QStringLiteral("get_upcoming_event"), params).execute();
        const auto rows = result.rows();
        if (rows.isEmpty())
            co_return std::nullopt;
        co_return ScheduledEvent::fromMap(rows.first());
    } catch (...) {
        failure = std::current_exception();
    }
    logFailure(QStringLiteral("❌ [EVENTS] Error getting upcoming event: "), failure);
    co_return std::nullopt;
}
