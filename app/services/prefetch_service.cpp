#include "services/prefetch_service.h"

#include "core/log.h"
#include "features/quiz/data/repositories/quiz_repository.h"
#include "services/cache_service.h"
#include "supabase/supabase_client.h"

QCoro::Task<> PrefetchService::prefetchCriticalData() {
    try {
        Log::print(QStringLiteral("🔄 [PREFETCH] Starting critical data prefetch..."));
        co_await prefetchQuizLeaderboard();
        Log::print(QStringLiteral("✅ [PREFETCH] Critical data prefetch completed"));
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("⚠️ [PREFETCH] Error during prefetch (non-critical): ") +
                   QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> PrefetchService::prefetchQuizLeaderboard() {
    try {
        Log::print(QStringLiteral("🔄 [PREFETCH] Prefetching quiz leaderboard..."));
        if (!supabase::SupabaseClient::isInitialized())
            throw std::logic_error("Supabase client is not initialized");
        QuizRepository repository;
        const auto entries = co_await repository.getLeaderboardTop5(false);
        CacheService::Rows rows;
        for (const QuizLeaderboardEntry &e : entries)
            rows.append(e.toJson());
        CacheService::cacheQuizLeaderboard(rows);
        Log::print(QStringLiteral("✅ [PREFETCH] Quiz leaderboard cached (%1 entries)").arg(rows.size()));
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("⚠️ [PREFETCH] Error prefetching quiz leaderboard: ") +
                   QString::fromUtf8(e.what()));
    }
}
