#include "services/error_logger.h"

#include "core/device_info.h"
#include "core/log.h"
#include "supabase/supabase_client.h"

using supabase::SupabaseClient;

bool ErrorLogger::isSupabaseInitialized() {
    return SupabaseClient::isInitialized();
}

QCoro::Task<> ErrorLogger::logError(const QString &error, const QString &errorType, const QString &screenName,
                                    const std::optional<QString> &stackTrace) {
    if (!isSupabaseInitialized()) {
        Log::print(QStringLiteral("⚠️ [ERROR_LOGGER] Supabase not initialized, skipping DB log"));
        Log::print(QStringLiteral("   Error: ") + screenName + QStringLiteral(" - ") + error.left(100) +
                   QStringLiteral("..."));
        co_return;
    }
    // Copies: the caller's strings may be gone by the time the requests come back.
    const QString message = error;
    const QString type = errorType;
    const QString screen = screenName;
    const QString trace = stackTrace.value_or(QString());
    try {
        SupabaseClient &client = SupabaseClient::instance();
        QJsonValue userId, email, memberId;
        if (const auto user = client.auth().currentUser()) {
            userId = user->id;
            try {
                const auto result = co_await client.from(QStringLiteral("users_auth"))
                                        .select(QStringLiteral("email, member_id"))
                                        .eq(QStringLiteral("id"), user->id)
                                        .maybeSingle()
                                        .execute();
                if (const auto row = result.row()) {
                    email = row->value(QStringLiteral("email"));
                    memberId = row->value(QStringLiteral("member_id"));
                }
            } catch (const std::exception &e) {
                Log::print(QStringLiteral("⚠️ [ERROR_LOGGER] Failed to get user data: ") + QString::fromUtf8(e.what()));
            }
        }
        const QJsonObject row{
            {QStringLiteral("user_id"), userId.isUndefined() ? QJsonValue(QJsonValue::Null) : userId},
            {QStringLiteral("email"), email.isUndefined() ? QJsonValue(QJsonValue::Null) : email},
            {QStringLiteral("member_id"), memberId.isUndefined() ? QJsonValue(QJsonValue::Null) : memberId},
            {QStringLiteral("screen_name"), screen},
            {QStringLiteral("error_message"), message},
            {QStringLiteral("stack_trace"), trace.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(trace)},
            {QStringLiteral("error_type"), type},
            {QStringLiteral("device_info"), DeviceInfo::toJson()},
        };
        co_await client.from(QStringLiteral("app_errors")).insert(row).execute();
        Log::print(QStringLiteral("✅ [ERROR_LOGGER] Error saved to database: ") + screen + QStringLiteral(" - ") + message);
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("❌ [ERROR_LOGGER] Failed to save error to database: ") + QString::fromUtf8(e.what()));
        Log::print(QStringLiteral("   Stack trace: ") + trace);
    }
}

QCoro::Task<> ErrorLogger::logNetworkError(const QString &socketError, const QString &screenName) {
    co_await logError(socketError, QStringLiteral("network_error"), screenName);
}

QCoro::Task<> ErrorLogger::logAuthError(const QString &message) {
    co_await logError(message, QStringLiteral("auth_error"), QStringLiteral("LoginScreen"));
}
