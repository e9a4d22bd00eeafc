/*
 * Reads and writes one mute flag through Supabase, keyed by the signed-in user's id and a fixed
 * channel id. Both operations take their client from _supabase, which prefers one set through
 * useClient and otherwise uses the shared instance. Each treats a missing user as an exception, so
 * that case shares the path of a failed request. Reading then settles for false, while writing
 * passes the failure on.
 */
#include "notifications/newsroom_notifications_service.h"

#include "core/log.h"
#include "core/stream.h"
#include "services/chat_notifications_service.h"
#include "supabase/supabase_client.h"

#include <QPointer>

#include <exception>
#include <stdexcept>

using supabase::SupabaseClient;

namespace {

// The QPointer does not own the client and turns null when that client is destroyed, so _supabase
// then falls back to the shared instance instead of following a dangling pointer.
QPointer<SupabaseClient> &overrideClient() {
    static QPointer<SupabaseClient> client;
    return client;
}

} // namespace

void NewsroomNotificationsService::useClient(SupabaseClient *client) {
    overrideClient() = client;
}

SupabaseClient &NewsroomNotificationsService::_supabase() {
    if (SupabaseClient *client = overrideClient().data())
        return *client;
    return SupabaseClient::instance();
}

QCoro::Task<bool> NewsroomNotificationsService::getMuteSetting() {
    std::exception_ptr failure;
    try {
        SupabaseClient &client = _supabase();
        const auto user = client.auth().currentUser();
        if (!user)
            throw std::runtime_error("no signed-in user");
        const auto row = co_await ChatNotificationsService::readMuteRow(client, user->id, channelId);
        // Anything but a JSON boolean reads as false, the text "true" included.
        co_return row && row->value(QStringLiteral("is_muted")).toBool(false);
    } catch (...) {
        failure = std::current_exception();
    }
    Log::print(QStringLiteral("[NEWSROOM_NOTIFICATIONS] Error fetching mute setting: ") + streamErrorMessage(failure));
    co_return false;
}

QCoro::Task<> NewsroomNotificationsService::updateMuteSetting(bool isMuted) {
    std::exception_ptr failure;
    try {
        SupabaseClient &client = _supabase();
        const auto user = client.auth().currentUser();
        if (!user)
            throw std::runtime_error("no signed-in user");
        Log::print(QStringLiteral("[NEWSROOM_NOTIFICATIONS] Updating mute setting: isMuted=%1, userId=%2")
                       .arg(isMuted ? QStringLiteral("true") : QStringLiteral("false"), user->id));
        const QJsonObject params{{QStringLiteral("p_user_id"), user->id},
                                 {QStringLiteral("p_channel_id"), channelId},
                                 {QStringLiteral("p_is_muted"), isMuted}};
        // The success line below is reached only if this call returns without raising.
        co_await client.rpc(QStringLiteral("upsert_chat_channel_mute"), params).execute();
        Log::print(QStringLiteral("[NEWSROOM_NOTIFICATIONS] Successfully updated mute setting"));
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    Log::print(QStringLiteral("[NEWSROOM_NOTIFICATIONS] Error updating mute setting: ") + streamErrorMessage(failure));
    // Rethrowing the stored pointer keeps the exception's original type for the caller.
    std::rethrow_exception(failure);
}
