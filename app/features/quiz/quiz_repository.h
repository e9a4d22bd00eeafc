#pragma once

#include "features/quiz/quiz_leaderboard_entry.h"

#include <QCoroTask>
#include <QList>

// Question-quiz data. The leaderboard answers from the local cache when it is fresh and
// refreshes it in the background; it never fails.
class QuizRepository final {
public:
    static constexpr int leaderboardCacheSeconds = 300;

    QCoro::Task<QList<QuizLeaderboardEntry>> getLeaderboardTop5(bool forceRefresh = false);

private:
    static QCoro::Task<QList<QuizLeaderboardEntry>> fetchLeaderboardTop5();
};
