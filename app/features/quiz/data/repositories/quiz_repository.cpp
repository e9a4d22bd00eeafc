#include "features/quiz/data/repositories/quiz_repository.h"

#include "core/detached.h"
#include "core/json_fields.h"
#include "core/log.h"
#include "features/quiz/data/quiz_error.h"
#include "services/cache_service.h"
#include "supabase/supabase_client.h"

#include <QJsonArray>
#include <QRandomGenerator>
#include <QSet>

#include <algorithm>
#include <stdexcept>

using supabase::CountOption;
using supabase::Order;
using supabase::QueryBuilder;
using supabase::SupabaseClient;

namespace {

const QString questionsTable = QStringLiteral("questions");
const QString resultsTable = QStringLiteral("quiz_results");
// What a client may read of a question before answering it.
const QString openColumns = QStringLiteral("id,question,options,category,question_en,options_en");
constexpr const char *resultRecord = "quiz_results";
constexpr const char *judgementRecord = "answer_quiz_question";
constexpr const char *resetRecord = "reset_quiz_results_for_user";

void warn(const QString &what, const std::exception &e) {
    Log::print(QStringLiteral("⚠️ [QUIZ] ") + what + QStringLiteral(": ") + QString::fromUtf8(e.what()));
}

QString what(const std::exception &e) {
    return QString::fromUtf8(e.what());
}

// One member's answered rows of a category.
QueryBuilder answeredRows(SupabaseClient &client, const QString &columns, const QString &memberId,
                          const QString &category) {
    QueryBuilder query = client.from(resultsTable);
    query.select(columns)
        .eq(QStringLiteral("member_id"), memberId)
        .eq(QStringLiteral("category"), category)
        .notFilter(QStringLiteral("question_id"), QStringLiteral("is"), QVariant());
    return query;
}

// A role that may not read the answers at all (a guest's) has none stored: a refusal of the table
// itself is that role's empty answer, not a failed read.
bool noAnswersForRole(const std::exception &e) {
    const auto *backend = dynamic_cast<const supabase::BackendError *>(&e);
    return backend && backend->code() == QLatin1String("42501");
}

QList<QJsonObject> objectsOf(const QJsonValue &data, const char *what) {
    if (data.isNull() || data.isUndefined())
        return {};
    if (!data.isArray())
        throw std::invalid_argument(std::string(what) + ": the answer is not a list");
    QList<QJsonObject> rows;
    for (const QJsonValue &v : data.toArray()) {
        if (!v.isObject())
            throw std::invalid_argument(std::string(what) + ": a row is not an object");
        rows.append(v.toObject());
    }
    return rows;
}

// Skips (and logs) the rows of the wrong shape: one bad row must not cost the member the category.
QList<Question> readQuestions(const QList<QJsonObject> &rows) {
    QList<Question> questions;
    for (const QJsonObject &row : rows) {
        try {
            questions.append(Question::fromJson(row));
        } catch (const std::invalid_argument &e) {
            Log::print(QStringLiteral("⚠️ [QUIZ] Skipped an unreadable question ") +
                       row.value(QStringLiteral("id")).toVariant().toString() + QStringLiteral(": ") + what(e));
        }
    }
    return questions;
}

QList<QuizLeaderboardEntry> readEntries(const QList<QJsonObject> &rows) {
    QList<QuizLeaderboardEntry> entries;
    for (const QJsonObject &row : rows)
        entries.append(QuizLeaderboardEntry::fromJson(row));
    return entries;
}

// The fresh cached leaderboard; empty when there is none. Throws for an entry it cannot read.
QList<QuizLeaderboardEntry> cachedEntries() {
    const auto cached = CacheService::getCachedQuizLeaderboard();
    return cached ? readEntries(*cached) : QList<QuizLeaderboardEntry>();
}

QCoro::Task<> refreshLeaderboardBehind(QCoro::Task<QList<QuizLeaderboardEntry>> refresh) {
    try {
        co_await refresh;
    } catch (const std::exception &e) {
        warn(QStringLiteral("Leaderboard refresh failed"), e);
    }
}


} // namespace

QuizRepository::QuizRepository() : _client(&SupabaseClient::instance()) {}

QuizRepository::QuizRepository(SupabaseClient &client) : _client(&client) {}

SupabaseClient &QuizRepository::client() const {
    if (!_client)
        throw std::logic_error("the back-end client is gone");
    return *_client;
}

QCoro::Task<QList<Question>> QuizRepository::getQuestionsByCategory(QString category, int limit) {
    try {
        const auto result =
            co_await client().from(questionsTable).select(openColumns).eq(QStringLiteral("category"), category).execute();
        QList<Question> questions = readQuestions(objectsOf(result.data, "questions"));
        std::shuffle(questions.begin(), questions.end(), *QRandomGenerator::global());
        if (limit > 0 && limit < questions.size())
            questions.resize(limit);
        co_return questions;
    } catch (const std::exception &e) {
        warn(QStringLiteral("Questions of ") + category + QStringLiteral(" not read"), e);
        throw supabase::BackendError::of(std::current_exception(), supabase::BackendError::Source::Database);
    }
}

QCoro::Task<std::optional<int>> QuizRepository::getTotalQuestionsCount(QString category) {
    try {
        const auto result = co_await client()
                                .from(questionsTable)
                                .select(QStringLiteral("id"))
                                .eq(QStringLiteral("category"), category)
                                .count(CountOption::Exact)
                                .head()
                                .execute();
        if (!result.count)
            throw std::runtime_error("the back end sent no count");
        co_return int(*result.count);
    } catch (const std::exception &e) {
        warn(QStringLiteral("Question count of ") + category + QStringLiteral(" not read, counting rows"), e);
    }
    try {
        const auto result = co_await client()
                                .from(questionsTable)
                                .select(QStringLiteral("id"))
                                .eq(QStringLiteral("category"), category)
                                .limit(countFallbackLimit)
                                .execute();
        co_return int(objectsOf(result.data, "questions").size());
    } catch (const std::exception &e) {
        warn(QStringLiteral("Questions of ") + category + QStringLiteral(" not counted"), e);
    }
    co_return std::nullopt;
}

QCoro::Task<QStringList> QuizRepository::getAnsweredQuestionIds(QString memberId, QString category) {
    try {
        const auto result =
            co_await answeredRows(client(), QStringLiteral("question_id"), memberId, category).execute();
        QStringList ids;
        for (const QJsonObject &row : objectsOf(result.data, resultRecord))
            ids.append(json_fields::requiredText(row, QStringLiteral("question_id"), resultRecord));
        co_return ids;
    } catch (const std::exception &e) {
        warn(QStringLiteral("Answered questions not read"), e);
        if (noAnswersForRole(e))
            co_return QStringList();
        throw supabase::BackendError::of(std::current_exception(), supabase::BackendError::Source::Database);
    }
}

QCoro::Task<QHash<QString, bool>> QuizRepository::getQuestionResults(QString memberId, QString category) {
    try {
        const auto result =
            co_await answeredRows(client(), QStringLiteral("question_id,correct"), memberId, category).execute();
        QHash<QString, bool> results;
        for (const QJsonObject &row : objectsOf(result.data, resultRecord)) {
            const auto id = json_fields::optionalText(row, QStringLiteral("question_id"), resultRecord);
            if (id)
                results.insert(*id,
                               json_fields::optionalFlag(row, QStringLiteral("correct"), resultRecord).value_or(false));
        }
        co_return results;
    } catch (const std::exception &e) {
        warn(QStringLiteral("Answer results not read"), e);
        if (noAnswersForRole(e))
            co_return QHash<QString, bool>();
        throw supabase::BackendError::of(std::current_exception(), supabase::BackendError::Source::Database);
    }
}

QCoro::Task<QHash<QString, int>> QuizRepository::getQuestionSelectedIndices(QString memberId, QString category) {
    try {
        const auto result =
            co_await answeredRows(client(), QStringLiteral("question_id,selected_index"), memberId, category).execute();
        QHash<QString, int> indices;
        for (const QJsonObject &row : objectsOf(result.data, resultRecord)) {
            const auto id = json_fields::optionalText(row, QStringLiteral("question_id"), resultRecord);
            const auto selected = json_fields::optionalInt(row, QStringLiteral("selected_index"), resultRecord);
            if (id && selected)
                indices.insert(*id, *selected);
        }
        co_return indices;
    } catch (const std::exception &e) {
        warn(QStringLiteral("Selected answers not read"), e);
        if (noAnswersForRole(e))
            co_return QHash<QString, int>();
        throw supabase::BackendError::of(std::current_exception(), supabase::BackendError::Source::Database);
    }
}

QCoro::Task<QuizJudgement> QuizRepository::saveQuizResult(QString category, QString memberId,
                                                          std::optional<QString> questionId, int selectedIndex,
                                                          QString userId) {
    Q_UNUSED(category) // the answer files under its question's category, which the back end knows
    const QJsonObject args{{QStringLiteral("p_member_id"), memberId},
                           {QStringLiteral("p_user_id"), userId},
                           {QStringLiteral("p_question_id"), questionId ? QJsonValue(*questionId) : QJsonValue()},
                           {QStringLiteral("p_selected_index"), selectedIndex}};
    const auto result = co_await client().rpc(QStringLiteral("answer_quiz_question"), args).execute();
    if (!result.data.isObject())
        throw QuizError(QStringLiteral("The answer was not judged: the back end's answer is not an object"));
    const QJsonObject answer = result.data.toObject();
    using namespace json_fields;
    QuizJudgement judgement;
    judgement.questionId = optionalText(answer, QStringLiteral("question_id"), judgementRecord);
    judgement.selectedIndex =
        optionalInt(answer, QStringLiteral("selected_index"), judgementRecord).value_or(selectedIndex);
    judgement.correct = optionalFlag(answer, QStringLiteral("correct"), judgementRecord).value_or(false);
    judgement.points = optionalInt(answer, QStringLiteral("points"), judgementRecord).value_or(0);
    judgement.correctIndex =
        optionalInt(answer, QStringLiteral("correct_index"), judgementRecord).value_or(Question::unknownCorrectIndex);
    judgement.explanation = optionalText(answer, QStringLiteral("explanation"), judgementRecord);
    judgement.explanationEn = optionalText(answer, QStringLiteral("explanation_en"), judgementRecord);
    judgement.storedNow = optionalFlag(answer, QStringLiteral("stored_now"), judgementRecord).value_or(false);
    co_return judgement;
}

QCoro::Task<> QuizRepository::resetQuizResults(QString memberId, QString category) {
    const QJsonObject args{{QStringLiteral("p_member_id"), memberId}, {QStringLiteral("p_category"), category}};
    const auto result = co_await client().rpc(QStringLiteral("reset_quiz_results_for_user"), args).execute();
    if (result.data.isNull() || result.data.isUndefined())
        throw QuizError(QStringLiteral("RPC function returned null"));
    if (!result.data.isObject())
        throw QuizError(QStringLiteral("Reset failed: the answer is not an object"));
    const QJsonObject answer = result.data.toObject();
    const bool success = json_fields::optionalFlag(answer, QStringLiteral("success"), resetRecord).value_or(false);
    json_fields::optionalInt(answer, QStringLiteral("deleted_count"), resetRecord);
    json_fields::optionalInt(answer, QStringLiteral("remaining_questions"), resetRecord);
    json_fields::optionalText(answer, QStringLiteral("message"), resetRecord);
    if (success)
        co_return;
    const auto error = json_fields::anyAsText(answer, QStringLiteral("error"));
    throw QuizError(QStringLiteral("Reset failed: ") + error.value_or(QStringLiteral("Unknown error")));
}

QCoro::Task<std::optional<QuizStatistics>> QuizRepository::getUserStatistics(QString memberId) {
    try {
        const QJsonObject args{{QStringLiteral("p_member_id"), memberId}};
        const auto result = co_await client().rpc(QStringLiteral("get_user_quiz_stats"), args).execute();
        const QList<QJsonObject> rows = objectsOf(result.data, "get_user_quiz_stats");
        co_return rows.isEmpty() ? QuizStatistics() : QuizStatistics::fromJson(rows.first());
    } catch (const std::exception &e) {
        warn(QStringLiteral("Statistics not read"), e);
    }
    co_return std::nullopt;
}

QCoro::Task<QList<QuizLeaderboardEntry>> QuizRepository::getLeaderboardTop5(bool forceRefresh) {
    const QPointer<SupabaseClient> client = _client;
    bool failed = false;
    if (!forceRefresh) {
        try {
            QList<QuizLeaderboardEntry> cached = cachedEntries();
            if (!cached.isEmpty()) {
                runDetached(refreshLeaderboardBehind(_getLeaderboardTop5FromNetwork(client)));
                co_return cached;
            }
        } catch (const std::exception &e) {
            warn(QStringLiteral("Cached leaderboard not read"), e);
            failed = true;
        }
    }
    if (!failed) {
        try {
            co_return co_await _getLeaderboardTop5FromNetwork(client);
        } catch (const std::exception &e) {
            warn(QStringLiteral("Leaderboard read failed"), e);
        }
    }
    // Only a copy within its time to live, never an older one.
    try {
        co_return cachedEntries();
    } catch (const std::exception &e) {
        warn(QStringLiteral("Cached leaderboard not read"), e);
    }
    co_return QList<QuizLeaderboardEntry>();
}

QCoro::Task<QList<QuizLeaderboardEntry>>
QuizRepository::_getLeaderboardTop5FromNetwork(QPointer<SupabaseClient> client) {
    if (!client)
        throw std::logic_error("the back-end client is gone");
    const auto result = co_await client->rpc(QStringLiteral("get_quiz_leaderboard_top5")).execute();
    const QList<QuizLeaderboardEntry> entries = readEntries(objectsOf(result.data, "get_quiz_leaderboard_top5"));
    if (entries.isEmpty())
        co_return entries;
    CacheService::Rows rows;
    for (const QuizLeaderboardEntry &e : entries)
        rows.append(e.toJson());
    CacheService::cacheQuizLeaderboard(rows);
    co_return entries;
}

QCoro::Task<QuizAnswerPage> QuizRepository::getAnsweredQuestionsWithAnswersPaginated(QString memberId,
                                                                                     std::optional<QString> category,
                                                                                     int offset,
                                                                                     std::optional<QString> result) {
    try {
        QueryBuilder query = client().from(resultsTable);
        query.select(QStringLiteral("question_id,selected_index,correct,category,created_at"))
            .eq(QStringLiteral("member_id"), memberId)
            .notFilter(QStringLiteral("question_id"), QStringLiteral("is"), QVariant());
        if (category && *category != QLatin1String("wszystkie"))
            query.eq(QStringLiteral("category"), *category);
        if (result == QLatin1String("poprawne"))
            query.eq(QStringLiteral("correct"), true);
        else if (result == QLatin1String("bledne"))
            query.eq(QStringLiteral("correct"), false);
        query.order(QStringLiteral("created_at"), Order::Desc).range(offset, offset + reviewPageSize - 1);
        const QList<QJsonObject> rows = objectsOf((co_await query.execute()).data, resultRecord);

        QuizAnswerPage page;
        page.rowCount = int(rows.size());
        QStringList ids;
        QSet<QString> seen;
        for (const QJsonObject &row : rows) {
            const QString id = json_fields::requiredText(row, QStringLiteral("question_id"), resultRecord);
            if (!seen.contains(id)) {
                seen.insert(id);
                ids.append(id);
            }
        }

        QHash<QString, QJsonObject> questions;
        for (qsizetype from = 0; from < ids.size(); from += questionBatchSize) {
            const QStringList batch = ids.mid(from, questionBatchSize);
            try {
                // Whole rows, correct option included, only of the questions the member answered.
                QJsonObject args;
                args.insert(QStringLiteral("p_question_ids"), QJsonArray::fromStringList(batch));
                const auto fetched =
                    co_await client().rpc(QStringLiteral("my_answered_questions"), args).execute();
                if (!fetched.data.isArray())
                    continue;
                for (const QJsonValue &v : fetched.data.toArray()) {
                    const QJsonValue id = v.toObject().value(QStringLiteral("id"));
                    if (id.isString())
                        questions.insert(id.toString(), v.toObject());
                }
            } catch (const std::exception &e) {
                warn(QStringLiteral("A batch of reviewed questions not read"), e);
            }
        }

        for (const QJsonObject &row : rows) {
            const auto question = questions.constFind(row.value(QStringLiteral("question_id")).toString());
            if (question == questions.constEnd())
                continue; // the question was deleted
            QuizAnswerItem item;
            try {
                item.question = Question::fromJson(*question);
            } catch (const std::invalid_argument &e) {
                warn(QStringLiteral("Skipped an answer to an unreadable question"), e);
                continue;
            }
            item.selectedIndex =
                json_fields::optionalInt(row, QStringLiteral("selected_index"), resultRecord).value_or(-1);
            item.correct = json_fields::optionalFlag(row, QStringLiteral("correct"), resultRecord).value_or(false);
            item.category = json_fields::optionalText(row, QStringLiteral("category"), resultRecord)
                                .value_or(QStringLiteral("ogolny"));
            item.createdAt = json_fields::optionalText(row, QStringLiteral("created_at"), resultRecord);
            page.items.append(item);
        }
        co_return page;
    } catch (const std::exception &e) {
        warn(QStringLiteral("Answers review page not read"), e);
    }
    co_return QuizAnswerPage();
}
