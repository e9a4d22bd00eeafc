#include "services/app_log_service.h"

#include "core/clock.h"
#include "core/device_info.h"
#include "core/log.h"
#include "core/with_timeout.h"
#include "supabase/supabase_client.h"

using supabase::SupabaseClient;

namespace {

QCoro::Task<> insertRow(QJsonObject row) {
    co_await SupabaseClient::instance().from(QStringLiteral("app_client_logs")).insert(row).execute();
}

} // namespace

AppLogService &AppLogService::instance() {
    static AppLogService service;
    return service;
}

QCoro::Task<> AppLogService::log(const QString &event, const QJsonObject &payload) {
    const QString name = event;
    try {
        SupabaseClient &client = SupabaseClient::instance();
        const auto user = client.auth().currentUser();
        const QJsonObject row{
            {QStringLiteral("user_id"), user ? QJsonValue(user->id) : QJsonValue(QJsonValue::Null)},
            {QStringLiteral("platform"), DeviceInfo::platform()},
            {QStringLiteral("event"), name},
            {QStringLiteral("payload"), payload},
        };
        co_await withTimeout(insertRow(row), 2000);
        Log::print(QStringLiteral("📊 [AppLogService] Logged event: ") + name);
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("⚠️ [AppLogService] Failed to log event ") + name + QStringLiteral(": ") +
                   QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> AppLogService::safeLog(const QString &event, const QJsonObject &payload) {
    try {
        co_await log(event, payload);
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("⚠️ [AppLogService] safeLog failed: ") + QString::fromUtf8(e.what()));
    }
}

QJsonObject AppLogService::moderationPayload(const QString &type, const ModerationDetails &details) {
    QJsonObject payload{
        {QStringLiteral("event"), QStringLiteral("moderation_event")},
        {QStringLiteral("type"), type},
        {QStringLiteral("timestamp"), Clock::now().toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"))},
        {QStringLiteral("platform"), DeviceInfo::platform()},
    };
    if (details.messageId)
        payload.insert(QStringLiteral("message_id"), *details.messageId);
    if (details.offenderUserId)
        payload.insert(QStringLiteral("offender_user_id"), *details.offenderUserId);
    if (details.blockedUserId)
        payload.insert(QStringLiteral("blocked_user_id"), *details.blockedUserId);
    if (details.reason)
        payload.insert(QStringLiteral("reason"), *details.reason);
    if (details.messageText) {
        const QString text = *details.messageText;
        payload.insert(QStringLiteral("message_text"), text.size() > 100 ? text.left(100) + QStringLiteral("...") : text);
    }
    return payload;
}

QCoro::Task<> AppLogService::logModerationEvent(const QString &type, const ModerationDetails &details) {
    co_await safeLog(QStringLiteral("moderation_event"), moderationPayload(type, details));
}
