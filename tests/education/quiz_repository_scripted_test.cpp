// The quiz repository's rules against a scripted back end on 127.0.0.1, for the answers the real
// one never gives on demand: failures, null and malformed answers, an empty leaderboard, a bad
// question row; and the leaderboard cache's paths, with the clock set by the test.

#include "fake_http_server.h"

#include "core/clock.h"
#include "features/quiz/data/quiz_error.h"
#include "features/quiz/data/repositories/quiz_repository.h"
#include "services/cache_service.h"
#include "supabase/supabase_client.h"

#include "test_support.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <functional>

using supabase::ClientOptions;
using supabase::SupabaseClient;
using testing_support::FakeHttpServer;
using testing_support::runTask;
using testing_support::waitUntil;
using Reply = FakeHttpServer::Reply;
using Request = FakeHttpServer::Request;

namespace {

const QString kAnonKey = QStringLiteral("anon-key-of-the-scripted-back-end");
const QString kTop5 = QStringLiteral("/rest/v1/rpc/get_quiz_leaderboard_top5");
constexpr qint64 kStart = 1'800'000'000'000;

Reply json(int status, const QByteArray &body) {
    return FakeHttpServer::json(status, body);
}

Reply refusal() {
    return json(500, R"({"code": "XX000", "message": "scripted failure"})");
}

QJsonObject entry(const QString &member, int points) {
    return QuizLeaderboardEntry{member, member + "_nick", points, points, points + 2, 75.5, 1}.toJson();
}

QByteArray array(const QList<QJsonObject> &rows) {
    QJsonArray a;
    for (const QJsonObject &r : rows)
        a.append(r);
    return QJsonDocument(a).toJson(QJsonDocument::Compact);
}

QStringList members(const QList<QuizLeaderboardEntry> &entries) {
    QStringList ids;
    for (const QuizLeaderboardEntry &e : entries)
        ids.append(e.memberId);
    return ids;
}

QStringList cachedMembers() {
    QStringList ids;
    const auto rows = CacheService::getCachedQuizLeaderboard();
    for (const QJsonObject &r : rows.value_or(CacheService::Rows()))
        ids.append(r.value("member_id").toString());
    return ids;
}

class ScriptedQuiz : public ::testing::Test {
protected:
    void SetUp() override {
        now = kStart;
        Clock::setForTesting([this] { return now; });
        server.setHandler([this](const Request &r) { return handler ? handler(r) : refusal(); });
        ClientOptions options;
        options.persistSession = false;
        client = runTask(SupabaseClient::create(server.url().toString(QUrl::StripTrailingSlash), kAnonKey, options));
        repository = std::make_unique<QuizRepository>(*client);
    }
    void TearDown() override { Clock::setForTesting(nullptr); }

    void cacheLeaderboard(const QStringList &ids) {
        CacheService::Rows rows;
        for (const QString &id : ids)
            rows.append(entry(id, 10));
        CacheService::cacheQuizLeaderboard(rows);
    }

    testing_support::TemporaryPreferences prefs;
    qint64 now = kStart;
    FakeHttpServer server;
    std::function<Reply(const Request &)> handler;
    std::unique_ptr<SupabaseClient> client;
    std::unique_ptr<QuizRepository> repository;
};

} // namespace

TEST_F(ScriptedQuiz, AFreshCacheAnswersAtOnceAndTheBackEndRefreshesItBehind) {
    cacheLeaderboard({"cached_a", "cached_b"});
    // A back end that never answers cannot hold the cached answer up.
    handler = [](const Request &) {
        return Reply{.never = true};
    };
    EXPECT_EQ(members(runTask(repository->getLeaderboardTop5(), std::chrono::seconds(5))),
              QStringList({"cached_a", "cached_b"}));

    handler = [](const Request &) {
        return json(200, array({entry("fresh_1", 9), entry("fresh_2", 8)}));
    };
    EXPECT_EQ(members(runTask(repository->getLeaderboardTop5())), QStringList({"cached_a", "cached_b"}));
    ASSERT_TRUE(waitUntil([] { return cachedMembers() == QStringList({"fresh_1", "fresh_2"}); }));
    EXPECT_EQ(members(runTask(repository->getLeaderboardTop5())), QStringList({"fresh_1", "fresh_2"}));
}

TEST_F(ScriptedQuiz, AForcedReadGoesToTheBackEndAndFallsBackToAFreshCache) {
    cacheLeaderboard({"cached_a"});
    handler = [](const Request &) {
        return json(200, array({entry("fresh_1", 9)}));
    };
    EXPECT_EQ(members(runTask(repository->getLeaderboardTop5(true))), QStringList({"fresh_1"}));
    EXPECT_EQ(cachedMembers(), QStringList({"fresh_1"}));

    for (const Reply &failure : {refusal(), Reply{.drop = true}, json(200, R"({"not": "a list"})"),
                                 json(200, array({QJsonObject{{"member_id", "m"}, {"total_points", "12"}}}))}) {
        handler = [failure](const Request &) {
            return failure;
        };
        const int before = server.countRequests(kTop5);
        EXPECT_EQ(members(runTask(repository->getLeaderboardTop5(true))), QStringList({"fresh_1"}));
        EXPECT_GE(server.countRequests(kTop5), before + 1); // a dropped connection may be retried once
        EXPECT_EQ(cachedMembers(), QStringList({"fresh_1"})) << "a failed read leaves the cache alone";
    }
}

TEST_F(ScriptedQuiz, AnEmptyLeaderboardAnswersEmptyAndKeepsTheCache) {
    cacheLeaderboard({"cached_a"});
    for (const QByteArray body : {QByteArray("[]"), QByteArray("null")}) {
        handler = [body](const Request &) {
            return json(200, body);
        };
        EXPECT_TRUE(runTask(repository->getLeaderboardTop5(true)).isEmpty()) << body.toStdString();
        EXPECT_EQ(cachedMembers(), QStringList({"cached_a"}));
    }
}

TEST_F(ScriptedQuiz, ACacheOlderThanFiveMinutesIsNeverUsed) {
    struct Case {
        qint64 ageSeconds;
        bool cachedAnswer;
    };
    for (const Case c : {Case{0, true}, Case{300, true}, Case{301, false}, Case{3600, false}}) {
        now = kStart;
        cacheLeaderboard({"cached_a"});
        now = kStart + c.ageSeconds * 1000;
        // Down: a stale copy is not the fallback either.
        handler = [](const Request &) {
            return refusal();
        };
        EXPECT_EQ(members(runTask(repository->getLeaderboardTop5())),
                  c.cachedAnswer ? QStringList({"cached_a"}) : QStringList())
            << c.ageSeconds << " s";
    }
    // Up, with a stale copy: the back end's list is awaited.
    now = kStart;
    cacheLeaderboard({"cached_a"});
    now = kStart + 301'000;
    handler = [](const Request &) {
        return json(200, array({entry("fresh_1", 9)}));
    };
    EXPECT_EQ(members(runTask(repository->getLeaderboardTop5())), QStringList({"fresh_1"}));
}

TEST_F(ScriptedQuiz, TheLeaderboardKeepsTheProceduresOrderAndLength) {
    const QList<QJsonObject> rows = {entry("m3", 1), entry("m1", 30), entry("m2", 20),
                                     entry("m4", 5), entry("m5", 4),  entry("m6", 3)};
    handler = [&](const Request &) {
        return json(200, array(rows));
    };
    EXPECT_EQ(members(runTask(repository->getLeaderboardTop5(true))),
              QStringList({"m3", "m1", "m2", "m4", "m5", "m6"}));
}

TEST_F(ScriptedQuiz, ABadQuestionRowIsSkippedAndTheRestOfTheCategoryStays) {
    const QList<QJsonObject> rows = {
        {{"id", "good_1"}, {"question", "Q1"}, {"options", QJsonArray{"a", "b"}}},
        {{"id", "no_text"}, {"options", QJsonArray{"a", "b"}}},
        {{"id", "bad_option"}, {"question", "Q3"}, {"options", QJsonArray{"a", 3}}},
        {{"id", "good_2"}, {"question", "Q4"}, {"options", QJsonArray{"a"}}},
    };
    handler = [&](const Request &r) {
        EXPECT_EQ(r.query("category"), "eq.podstawy");
        // Only the columns a client may read before answering.
        EXPECT_EQ(r.query("select"), "id,question,options,category,question_en,options_en");
        return json(200, array(rows));
    };
    testing_support::LogCapture log;
    QStringList ids;
    for (const Question &q : runTask(repository->getQuestionsByCategory("podstawy", 0)))
        ids.append(q.id.value_or(""));
    ids.sort();
    EXPECT_EQ(ids, QStringList({"good_1", "good_2"}));
    EXPECT_EQ(log.lines().filter("[QUIZ] Skipped an unreadable question").size(), 2);

    handler = [](const Request &) {
        return refusal();
    };
    EXPECT_THROW(runTask(repository->getQuestionsByCategory("podstawy", 0)), supabase::BackendError);
}

TEST_F(ScriptedQuiz, CountingFallsBackToTheRowsAndThenToNone) {
    handler = [](const Request &r) {
        if (r.method == "HEAD" || !r.header("Prefer").isEmpty())
            return refusal();
        EXPECT_EQ(r.query("limit"), "10000");
        EXPECT_EQ(r.query("select"), "id");
        return json(200, R"([{"id": "a"}, {"id": "b"}, {"id": "c"}])");
    };
    EXPECT_EQ(runTask(repository->getTotalQuestionsCount("ogolny")), 3);
    EXPECT_EQ(server.requests().size(), 2);

    handler = [](const Request &) {
        return refusal();
    };
    EXPECT_EQ(runTask(repository->getTotalQuestionsCount("ogolny")), std::nullopt) << "a failure is no count of 0";
}

TEST_F(ScriptedQuiz, ResetAnswersBecomeTheirMessages) {
    struct Case {
        QByteArray answer;
        std::optional<QString> error; // none: success
    };
    const Case cases[] = {
        {R"({"success": true, "deleted_count": 3, "remaining_questions": 12, "message": "ok"})", std::nullopt},
        {R"({"success": true})", std::nullopt},
        {"null", QString("RPC function returned null")},
        {R"({"success": false})", QString("Reset failed: Unknown error")},
        {R"({"success": false, "error": null})", QString("Reset failed: Unknown error")},
        {R"({})", QString("Reset failed: Unknown error")},
        {R"({"success": false, "error": "forbidden"})", QString("Reset failed: forbidden")},
    };
    for (const Case &c : cases) {
        handler = [&](const Request &r) {
            EXPECT_EQ(QJsonDocument::fromJson(r.body).object(),
                      QJsonObject({{"p_member_id", "mem_1"}, {"p_category", "ogolny"}}));
            return json(200, c.answer);
        };
        try {
            runTask(repository->resetQuizResults("mem_1", "ogolny"));
            EXPECT_FALSE(c.error) << c.answer.toStdString();
        } catch (const QuizError &e) {
            EXPECT_EQ(std::optional<QString>(e.message()), c.error) << c.answer.toStdString();
        }
    }
    handler = [](const Request &) {
        return refusal();
    };
    EXPECT_THROW(runTask(repository->resetQuizResults("mem_1", "ogolny")), supabase::BackendError);
    handler = [](const Request &) {
        return json(200, R"({"success": true, "deleted_count": "3"})");
    };
    EXPECT_THROW(runTask(repository->resetQuizResults("mem_1", "ogolny")), std::invalid_argument);
}

TEST_F(ScriptedQuiz, StatisticsAreZerosForNoRowAndNoneForAnythingUnreadable) {
    struct Case {
        QByteArray answer;
        std::optional<int> points; // none: no statistics
    };
    const Case cases[] = {
        {R"([{"total_points": 7, "total_correct": 7, "total_answered": 9}])", 7},
        {R"([{"total_points": 7}, {"total_points": 99}])", 7},
        {"[]", 0},
        {"null", 0},
        {R"([{"total_points": "7"}])", std::nullopt},
        {R"({"total_points": 7})", std::nullopt},
        {R"(["row"])", std::nullopt},
    };
    for (const Case &c : cases) {
        handler = [&](const Request &) {
            return json(200, c.answer);
        };
        const auto stats = runTask(repository->getUserStatistics("mem_1"));
        EXPECT_EQ(stats ? std::optional<int>(stats->totalPoints) : std::nullopt, c.points) << c.answer.toStdString();
        if (stats && c.answer == "[]")
            EXPECT_EQ(*stats, QuizStatistics());
    }
    handler = [](const Request &) {
        return refusal();
    };
    EXPECT_EQ(runTask(repository->getUserStatistics("mem_1")), std::nullopt);
}

TEST_F(ScriptedQuiz, AReviewPageWhoseQuestionsCannotBeFetchedStillReportsItsRows) {
    handler = [](const Request &r) {
        if (r.path().endsWith("/quiz_results"))
            return json(200, R"([{"question_id": "q1", "correct": true}, {"question_id": "q2"}])");
        return refusal();
    };
    const QuizAnswerPage page = runTask(repository->getAnsweredQuestionsWithAnswersPaginated("mem_1", {}, 0, {}));
    EXPECT_TRUE(page.items.isEmpty());
    EXPECT_EQ(page.rowCount, 2);
}
