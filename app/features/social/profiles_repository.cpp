#include "features/social/profiles_repository.h"

#include "core/log.h"
#include "supabase/supabase_client.h"

QCoro::Task<bool> ProfilesRepository::isProfileComplete() {
    try {
        const auto user = _client.auth().currentUser();
        if (!user)
            co_return false;
        const auto result = co_await _client.from(QStringLiteral("user_profiles"))
                                .select(QStringLiteral("nickname"))
                                .eq(QStringLiteral("user_id"), user->id)
                                .maybeSingle()
                                .execute();
        const auto row = result.row();
        const QString nickname = row ? row->value(QStringLiteral("nickname")).toString().trimmed() : QString();
        const bool complete = !nickname.isEmpty();
        Log::print(QStringLiteral("🔍 [PROFILE] isComplete=") +
                   (complete ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(" nickname=\"") +
                   nickname + u'"');
        co_return complete;
    } catch (const std::exception &e) {
        // A read that failed says nothing about the nickname: the caller hears the failure.
        Log::print(QStringLiteral("⚠️ [PROFILE] isProfileComplete error: ") + QString::fromUtf8(e.what()));
        throw;
    }
}

QCoro::Task<> ProfilesRepository::ensureProfile() {
    co_await _client.rpc(QStringLiteral("ensure_profile")).execute();
}
