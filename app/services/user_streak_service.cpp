#include "services/user_streak_service.h"

#include "core/log.h"
#include "supabase/backend_error.h"
#include "supabase/supabase_client.h"

#include <QJsonArray>

using supabase::SupabaseClient;

namespace {

QString streakText(const QJsonObject &map) {
    return map.value(QStringLiteral("current_streak")).toVariant().toString();
}

} // namespace

UserStreakService &UserStreakService::instance() {
    static UserStreakService service;
    return service;
}

QCoro::Task<std::optional<QJsonObject>> UserStreakService::updateUserStreak(const QString &userId) {
    const QString id = userId;
    try {
        QJsonObject params;
        params.insert(QStringLiteral("p_user_id"), id);
        const auto result =
            co_await SupabaseClient::instance().rpc(QStringLiteral("update_user_streak"), params).execute();
        if (result.data.isNull() || result.data.isUndefined()) {
            Log::print(QStringLiteral("⚠️ [STREAK] update_user_streak returned null"));
            co_return std::nullopt;
        }
        if (!result.data.isObject())
            throw std::runtime_error("update_user_streak answered something other than a map");
        const QJsonObject map = result.data.toObject();
        Log::print(QStringLiteral("✅ [STREAK] Streak updated: ") + streakText(map) + QStringLiteral(" days"));
        co_return map;
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("❌ [STREAK] Error updating streak: ") + QString::fromUtf8(e.what()));
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<QJsonObject>> UserStreakService::getUserStreak(const QString &userId) {
    const QString id = userId;
    try {
        QJsonObject params;
        params.insert(QStringLiteral("p_user_id"), id);
        const auto result =
            co_await SupabaseClient::instance().rpc(QStringLiteral("get_user_streak"), params).execute();
        if (result.data.isNull() || result.data.isUndefined())
            co_return std::nullopt;
        if (!result.data.isObject())
            throw std::runtime_error("get_user_streak answered something other than a map");
        co_return result.data.toObject();
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("❌ [STREAK] Error fetching user streak: ") + QString::fromUtf8(e.what()));
        throw supabase::BackendError::of(std::current_exception(), supabase::BackendError::Source::Database);
    }
}

QCoro::Task<QList<QJsonObject>> UserStreakService::getTopStreakUsers(int limit) {
    try {
        QJsonObject params;
        params.insert(QStringLiteral("limit_count"), limit);
        const auto result =
            co_await SupabaseClient::instance().rpc(QStringLiteral("get_top_streak_users"), params).execute();
        if (result.data.isNull() || result.data.isUndefined())
            co_return QList<QJsonObject>();
        if (!result.data.isArray())
            throw std::runtime_error("get_top_streak_users answered something other than a list");
        QList<QJsonObject> rows;
        for (const QJsonValue &item : result.data.toArray()) {
            if (!item.isObject())
                throw std::runtime_error("get_top_streak_users answered a row that is not a map");
            rows.append(item.toObject());
        }
        co_return rows;
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("❌ [STREAK] Error fetching top streak users: ") + QString::fromUtf8(e.what()));
        throw supabase::BackendError::of(std::current_exception(), supabase::BackendError::Source::Database);
    }
}
