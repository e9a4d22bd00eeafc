#pragma once

#include "features/quiz/data/models/quiz_answer_item.h"
#include "features/quiz/data/models/quiz_leaderboard_entry.h"
#include "features/quiz/data/models/quiz_statistics.h"
#include "models/question.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>

namespace supabase {
class SupabaseClient;
}

// The question quiz's data access: the questions of a category, a member's stored answers, the
// member's statistics, the top-five leaderboard (served from the local cache first) and the
// reset of a category. Holds only the client; each screen or service makes its own.
//
// Questions come without their correct option and explanations: the back end tells those with
// the judgement of the member's own answer, and the review reads them for answered questions only.
//
// A member's stored answers (getAnsweredQuestionIds, getQuestionResults,
// getQuestionSelectedIndices) throw BackendError when they cannot be read, so that a failure is
// never taken for "nothing answered yet"; a role refused the table (a guest's) has none. The other
// reads never throw: they answer an empty list or map, 0, none (statistics) or the cached
// leaderboard, and log why. Writes (saveQuizResult, resetQuizResults) throw: the back end's
// BackendError, or QuizError for an answer it gave but the client cannot take. A question row of
// the wrong shape is skipped and logged, so that it does not empty its whole category.
class QuizRepository final {
public:
    static constexpr int reviewPageSize = 50;
    static constexpr int questionBatchSize = 100;
    static constexpr int countFallbackLimit = 10000;

    // Over the process-wide client.
    QuizRepository();
    explicit QuizRepository(supabase::SupabaseClient &client);

    // Shuffled; the first `limit` of them when 0 < limit < their number. Throws BackendError when
    // they cannot be read.
    QCoro::Task<QList<Question>> getQuestionsByCategory(QString category, int limit);
    // The back end's exact count; when that fails, the ids of at most countFallbackLimit rows;
    // none when neither could be read.
    QCoro::Task<std::optional<int>> getTotalQuestionsCount(QString category);
    QCoro::Task<QStringList> getAnsweredQuestionIds(QString memberId, QString category);
    QCoro::Task<QHash<QString, bool>> getQuestionResults(QString memberId, QString category);
    QCoro::Task<QHash<QString, int>> getQuestionSelectedIndices(QString memberId, QString category);

    // Hands the answer to the back end, which judges and stores it (once per question) and answers
    // the judgement; without a question id the answer is stored unjudged and scores nothing.
    QCoro::Task<QuizJudgement> saveQuizResult(QString category, QString memberId, std::optional<QString> questionId,
                                              int selectedIndex, QString userId);
    QCoro::Task<> resetQuizResults(QString memberId, QString category);

    // All zeros when the back end answers no row; none on any failure.
    QCoro::Task<std::optional<QuizStatistics>> getUserStatistics(QString memberId);

    // A fresh cached list at once (the back end is read behind it to refresh the cache); else the
    // back end's list, falling back to a fresh cached one, else nothing.
    QCoro::Task<QList<QuizLeaderboardEntry>> getLeaderboardTop5(bool forceRefresh = false);

    // The page of reviewPageSize stored answers from `offset`, newest first, with their questions.
    // `category` "wszystkie" or none: all; `result` "poprawne" or "bledne" narrows to right or wrong.
    QCoro::Task<QuizAnswerPage> getAnsweredQuestionsWithAnswersPaginated(QString memberId,
                                                                         std::optional<QString> category, int offset,
                                                                         std::optional<QString> result);

private:
    // Reads the leaderboard and refreshes the cache when it is not empty. Throws. Takes the client
    // by value: the background refresh outlives the repository that started it.
    static QCoro::Task<QList<QuizLeaderboardEntry>>
    _getLeaderboardTop5FromNetwork(QPointer<supabase::SupabaseClient> client);

    supabase::SupabaseClient &client() const;

    QPointer<supabase::SupabaseClient> _client;
};
