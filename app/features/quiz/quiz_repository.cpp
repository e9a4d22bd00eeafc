#include "features/quiz/quiz_repository.h"

#include "core/detached.h"
#include "core/log.h"
#include "services/cache_service.h"
#include "supabase/supabase_client.h"

#include <QJsonArray>

using supabase::SupabaseClient;

namespace {

QList<QuizLeaderboardEntry> fromRows(const QList<QJsonObject> &rows) {
    QList<QuizLeaderboardEntry> entries;
    for (const QJsonObject &row : rows)
        entries.append(QuizLeaderboardEntry::fromJson(row));
    return entries;
}

CacheService::Rows toRows(const QList<QuizLeaderboardEntry> &entries) {
    CacheService::Rows rows;
    for (const QuizLeaderboardEntry &e : entries)
        rows.append(e.toJson());
    return rows;
}

} // namespace

QCoro::Task<QList<QuizLeaderboardEntry>> QuizRepository::fetchLeaderboardTop5() {
    const auto result = co_await SupabaseClient::instance().rpc(QStringLiteral("get_quiz_leaderboard_top5")).execute();
    const QList<QuizLeaderboardEntry> entries = fromRows(result.rows());
    CacheService::cacheQuizLeaderboard(toRows(entries));
    co_return entries;
}

QCoro::Task<QList<QuizLeaderboardEntry>> QuizRepository::getLeaderboardTop5(bool forceRefresh) {
    const auto cached = CacheService::getCachedQuizLeaderboard();
    if (!forceRefresh && cached && !cached->isEmpty()) {
        runDetached([]() -> QCoro::Task<> {
            try {
                co_await fetchLeaderboardTop5();
            } catch (const std::exception &e) {
                Log::print(QStringLiteral("⚠️ [QUIZ] Leaderboard refresh failed: ") + QString::fromUtf8(e.what()));
            }
        }());
        co_return fromRows(*cached);
    }
    try {
        co_return co_await fetchLeaderboardTop5();
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("⚠️ [QUIZ] Leaderboard read failed: ") + QString::fromUtf8(e.what()));
    }
    // Stale but better than nothing: any cached copy, whatever its age.
    if (const auto any = CacheService::getCachedData(QStringLiteral("quiz_leaderboard"), std::chrono::hours(24 * 365))) {
        QList<QJsonObject> rows;
        for (const QJsonValue &v : any->value(QStringLiteral("leaderboard")).toArray())
            rows.append(v.toObject());
        co_return fromRows(rows);
    }
    co_return QList<QuizLeaderboardEntry>();
}
