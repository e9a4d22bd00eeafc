#include "services/push_token_sync.h"

#include "core/log.h"
#include "supabase/supabase_client.h"

using supabase::SupabaseClient;

PushTokenSync &PushTokenSync::instance() {
    static PushTokenSync sync;
    return sync;
}

QCoro::Task<> PushTokenSync::verifyAndFixTokens() {
    try {
        if (!SupabaseClient::isInitialized() || !SupabaseClient::instance().auth().currentUser()) {
            Log::print(QStringLiteral("ℹ️ [PUSH_TOKEN_SYNC] No user logged in, skipping token verification"));
            co_return;
        }
        const auto response =
            co_await SupabaseClient::instance().functions().invoke(QStringLiteral("verify-and-fix-user-token"), QJsonObject());
        const QJsonObject body = response.data.toObject();
        if (response.status != 200) {
            Log::print(QStringLiteral("⚠️ [PUSH_TOKEN_SYNC] Token verification failed with status ") +
                       QString::number(response.status));
        } else if (body.value(QStringLiteral("fixed")).toBool()) {
            Log::print(QStringLiteral("✅ [PUSH_TOKEN_SYNC] Fixed ") +
                       body.value(QStringLiteral("fixed_count")).toVariant().toString() + QStringLiteral(" push token(s)"));
        } else if (body.contains(QStringLiteral("has_tokens")) && !body.value(QStringLiteral("has_tokens")).toBool()) {
            Log::print(QStringLiteral("⚠️ [PUSH_TOKEN_SYNC] User has no active push tokens"));
        } else {
            Log::print(QStringLiteral("✅ [PUSH_TOKEN_SYNC] All push tokens are correct"));
        }
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("⚠️ [PUSH_TOKEN_SYNC] Token verification error: ") + QString::fromUtf8(e.what()));
    }
}
