#include "services/push_token_sync.h"

#include "core/log.h"
#include "core/preferences.h"
#include "core/stream.h"
#include "supabase/supabase_client.h"

#include <QJsonDocument>
#include <QUuid>

#include <exception>
#include <stdexcept>

using supabase::SupabaseClient;

namespace {

QString bodyText(const supabase::FunctionResponse &response) {
    return QString::fromUtf8(response.body);
}

} // namespace

PushTokenSync &PushTokenSync::instance() {
    static PushTokenSync sync;
    return sync;
}

SupabaseClient &PushTokenSync::_supabase() const {
    if (_client)
        return *_client;
    return SupabaseClient::instance();
}

QCoro::Task<> PushTokenSync::verifyAndFixTokens() {
    std::exception_ptr failure;
    try {
        const bool reachable = _client || SupabaseClient::isInitialized();
        const auto user = reachable ? _supabase().auth().currentUser() : std::nullopt;
        if (!user) {
            Log::print(QStringLiteral("ℹ️ [PUSH_TOKEN_SYNC] No user logged in, skipping token verification"));
            co_return;
        }
        Log::print(QStringLiteral("🔍 [PUSH_TOKEN_SYNC] Starting token verification for user: ") + user->id);
        const auto response =
            co_await _supabase().functions().invoke(QStringLiteral("verify-and-fix-user-token"), QJsonObject());
        Log::print(QStringLiteral("🔍 [PUSH_TOKEN_SYNC] Edge Function response status: ") +
                   QString::number(response.status));
        Log::print(QStringLiteral("🔍 [PUSH_TOKEN_SYNC] Edge Function response data: ") + bodyText(response));
        if (response.status == 200) {
            if (!response.data.isObject())
                throw std::runtime_error("the answer is not a JSON object");
            const QJsonObject answer = response.data.toObject();
            if (answer.value(QStringLiteral("fixed")).toBool()) {
                Log::print(QStringLiteral("✅ [PUSH_TOKEN_SYNC] Fixed ") +
                           answer.value(QStringLiteral("fixed_count")).toVariant().toString() +
                           QStringLiteral(" token(s) for user"));
            } else if (answer.value(QStringLiteral("has_tokens")) == QJsonValue(false)) {
                Log::print(
                    QStringLiteral("⚠️ [PUSH_TOKEN_SYNC] User has no active tokens - they won't receive push "
                                   "notifications"));
            } else {
                Log::print(QStringLiteral("✅ [PUSH_TOKEN_SYNC] All tokens are correct"));
            }
        } else {
            Log::print(QStringLiteral("⚠️ [PUSH_TOKEN_SYNC] Token verification failed: ") +
                       QString::number(response.status));
            Log::print(QStringLiteral("⚠️ [PUSH_TOKEN_SYNC] Response data: ") + bodyText(response));
        }
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    Log::print(QStringLiteral("⚠️ [PUSH_TOKEN_SYNC] Token verification error: ") + streamErrorMessage(failure));
    // C++ exceptions carry no trace; the line stays so that the log reads the same on every failure.
    Log::print(QStringLiteral("⚠️ [PUSH_TOKEN_SYNC] Stack trace: (not available)"));
}

QString PushTokenSync::_getDeviceId() {
    Preferences &prefs = Preferences::instance();
    if (!prefs.isOpen())
        throw std::runtime_error("the preferences store is not open");
    if (const auto stored = prefs.getString(deviceIdKey))
        return *stored;
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    if (!prefs.setString(deviceIdKey, id))
        throw std::runtime_error("the preferences store did not take " + deviceIdKey.toStdString());
    return id;
}

QCoro::Task<> PushTokenSync::migratePushTokensForUser() {
    const QString deviceId = _getDeviceId();
    try {
        const QJsonObject params{{QStringLiteral("p_device_id"), deviceId}};
        co_await _supabase().rpc(QStringLiteral("migrate_push_tokens_for_user"), params).execute();
    } catch (...) {
        // The move is a courtesy to a device that changed hands; nothing depends on it.
    }
}

QCoro::Task<> PushTokenSync::upsertCurrentToken() {
    _getDeviceId();
    throw std::runtime_error("No messaging token: push messaging is not available on the desktop");
    co_return;
}
