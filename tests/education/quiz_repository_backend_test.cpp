// The question quiz against the local back end: what the tables keep and refuse, what each member
// may read and write of the answers, the reset, the review's pages, the statistics, the top five
// and the change feed. Every test works in categories and members of its own.

#include "quiz_live.h"

#include "features/quiz/data/quiz_error.h"
#include "features/quiz/data/repositories/quiz_repository.h"
#include "services/cache_service.h"
#include "services/prefetch_service.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <algorithm>

using quiz_testing::Member;
using quiz_testing::QuizLive;
using supabase::BackendError;
using supabase::PostgresChangeEvent;
using supabase::PostgresChangePayload;
using supabase::RealtimeSubscribeStatus;
using testing_support::runTask;
using testing_support::waitUntil;

namespace {

class QuizBackend : public QuizLive {
protected:
    QList<QJsonObject> answersOf(const Member &m) {
        return runTask(service->from("quiz_results").select().eq("member_id", m.memberId).order("id").execute()).rows();
    }

    QJsonValue rpc(supabase::SupabaseClient &client, const QString &name, const QJsonObject &args = {}) {
        return runTask(client.rpc(name, args).execute()).data;
    }

    bool subscribe(supabase::RealtimeChannel *channel) {
        std::optional<RealtimeSubscribeStatus> status;
        channel->subscribe([&](RealtimeSubscribeStatus s, const QString &) { status = s; });
        return waitUntil([&] { return status.has_value(); }, 15000) && *status == RealtimeSubscribeStatus::Subscribed;
    }
};

QStringList questionIds(const QList<QuizAnswerItem> &items) {
    QStringList ids;
    for (const QuizAnswerItem &i : items)
        ids.append(i.question.id.value_or("?"));
    return ids;
}

QString suffix(const QString &id) {
    return id.mid(id.lastIndexOf(u'_') + 1);
}

} // namespace

TEST_F(QuizBackend, AnAnswerIsJudgedAndStoredOnceByTheServer) {
    const Member m = member();
    const QString cat = unique("cat");
    const QStringList ids = questions(cat, 3); // q1 is right at 1
    QuizRepository quiz(*m.client);

    // Before answering, the question comes without its correct option.
    const QList<Question> shown = runTask(quiz.getQuestionsByCategory(cat, 0));
    ASSERT_EQ(shown.size(), 3);
    for (const Question &q : shown)
        EXPECT_EQ(q.correctIndex, Question::unknownCorrectIndex) << q.id.value_or("?").toStdString();

    // A wrong option: judged wrong, with the correct option told now.
    const QuizJudgement first = runTask(quiz.saveQuizResult(cat, m.memberId, ids[1], 0, m.userId));
    EXPECT_TRUE(first.storedNow);
    EXPECT_FALSE(first.correct);
    EXPECT_EQ(first.points, 0);
    EXPECT_EQ(first.correctIndex, 1);
    auto rows = answersOf(m);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value("correct"), QJsonValue(false));
    EXPECT_EQ(rows[0].value("points"), QJsonValue(0));
    EXPECT_EQ(rows[0].value("user_id"), QJsonValue(m.userId));
    const QDateTime stored = QDateTime::fromString(rows[0].value("created_at").toString(), Qt::ISODateWithMs);
    EXPECT_LT(std::abs(stored.secsTo(QDateTime::currentDateTimeUtc())), 120) << "the server's time, not the client's";

    // The right option afterwards changes nothing: the first answer is the one that counts.
    const QuizJudgement again = runTask(quiz.saveQuizResult(cat, m.memberId, ids[1], 1, m.userId));
    EXPECT_FALSE(again.storedNow);
    EXPECT_FALSE(again.correct);
    EXPECT_EQ(again.selectedIndex, 0);
    rows = answersOf(m);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value("selected_index"), QJsonValue(0));
    EXPECT_EQ(rows[0].value("points"), QJsonValue(0));

    // A right answer scores its point.
    const QuizJudgement right = runTask(quiz.saveQuizResult(cat, m.memberId, ids[2], 2, m.userId));
    EXPECT_TRUE(right.correct);
    EXPECT_EQ(right.points, 1);

    // Without a question id every answer is a row of its own, and none scores.
    runTask(quiz.saveQuizResult(cat, m.memberId, std::nullopt, 0, m.userId));
    runTask(quiz.saveQuizResult(cat, m.memberId, std::nullopt, -1, m.userId));
    rows = answersOf(m);
    ASSERT_EQ(rows.size(), 4);
    for (int i : {2, 3}) {
        EXPECT_TRUE(rows[i].value("question_id").isNull());
        EXPECT_EQ(rows[i].value("points"), QJsonValue(0));
    }
    // An option the question does not have is refused.
    EXPECT_THROW(runTask(quiz.saveQuizResult(cat, m.memberId, ids[0], 3, m.userId)), BackendError);
    EXPECT_EQ(answersOf(m).size(), 4);
}

TEST_F(QuizBackend, NobodyWritesAsAnotherMemberOrPicksHisOwnPoints) {
    const Member ann = member();
    const Member bob = member();
    const QString cat = unique("cat");
    const QStringList ids = questions(cat, 3);
    QuizRepository annQuiz(*ann.client);
    QuizRepository bobQuiz(*bob.client);
    runTask(annQuiz.saveQuizResult(cat, ann.memberId, ids[0], 0, ann.userId));

    // Bob under Ann's member id, or with her user id, is refused; her answer stays hers.
    EXPECT_THROW(runTask(bobQuiz.saveQuizResult(cat, ann.memberId, ids[0], 2, bob.userId)), BackendError);
    EXPECT_THROW(runTask(bobQuiz.saveQuizResult(cat, ann.memberId, ids[0], 2, ann.userId)), BackendError);
    EXPECT_THROW(runTask(bobQuiz.saveQuizResult(cat, bob.memberId, ids[1], 2, ann.userId)), BackendError);
    EXPECT_THROW(runTask(bobQuiz.saveQuizResult(cat, ann.memberId, std::nullopt, 2, bob.userId)), BackendError);
    auto annRows = answersOf(ann);
    ASSERT_EQ(annRows.size(), 1);
    EXPECT_EQ(annRows[0].value("selected_index"), QJsonValue(0));
    EXPECT_TRUE(answersOf(bob).isEmpty());

    // No member writes an answer past the server's judging: no insert with his own points, no
    // rewrite of a stored answer, no delete.
    EXPECT_THROW(runTask(bob.client->from("quiz_results")
                             .insert(QJsonObject{{"member_id", bob.memberId},
                                                 {"user_id", bob.userId},
                                                 {"question_id", ids[2]},
                                                 {"category", cat},
                                                 {"selected_index", 2},
                                                 {"correct", true},
                                                 {"points", 1000}})
                             .execute()),
                 BackendError);
    EXPECT_THROW(runTask(ann.client->from("quiz_results")
                             .update(QJsonObject{{"selected_index", 1}})
                             .eq("member_id", ann.memberId)
                             .execute()),
                 BackendError);
    EXPECT_THROW(runTask(ann.client->from("quiz_results").remove().eq("member_id", ann.memberId).execute()),
                 BackendError);
    EXPECT_TRUE(answersOf(bob).isEmpty());
    annRows = answersOf(ann);
    ASSERT_EQ(annRows.size(), 1);
    EXPECT_EQ(annRows[0].value("selected_index"), QJsonValue(0));
}

TEST_F(QuizBackend, TheCorrectOptionComesOnlyWithTheMembersOwnJudgement) {
    const Member ann = member();
    const Member bob = member();
    const QString cat = unique("cat");
    const QStringList ids = questions(cat, 3);
    auto guest = makeClient();
    // Nobody reads the correct option or the explanations off the table.
    for (supabase::SupabaseClient *client : {guest.get(), ann.client.get()}) {
        for (const QString &columns : {QStringLiteral("*"), QStringLiteral("id,correct_index"),
                                       QStringLiteral("id,explanation")})
            EXPECT_THROW(runTask(client->from("questions").select(columns).eq("category", cat).execute()),
                         BackendError)
                << columns.toStdString();
        EXPECT_EQ(runTask(client->from("questions").select("id,question,options").eq("category", cat).execute())
                      .rows()
                      .size(),
                  3)
            << "the question itself stays open to all";
    }
    QuizRepository annQuiz(*ann.client);
    runTask(annQuiz.saveQuizResult(cat, ann.memberId, ids[1], 1, ann.userId));
    // The review's read gives the whole rows of one's own answered questions only.
    const QJsonValue annRows = rpc(*ann.client, "my_answered_questions", {{"p_question_ids", QJsonArray{ids[0], ids[1]}}});
    ASSERT_TRUE(annRows.isArray());
    ASSERT_EQ(annRows.toArray().size(), 1);
    EXPECT_EQ(annRows.toArray().first().toObject().value("id"), QJsonValue(ids[1]));
    EXPECT_EQ(annRows.toArray().first().toObject().value("correct_index"), QJsonValue(1));
    EXPECT_TRUE(rpc(*bob.client, "my_answered_questions", {{"p_question_ids", QJsonArray{ids[0], ids[1]}}})
                    .toArray()
                    .isEmpty());
    EXPECT_THROW(rpc(*guest, "my_answered_questions", {{"p_question_ids", QJsonArray{ids[1]}}}), BackendError);
    EXPECT_THROW(rpc(*guest, "answer_quiz_question",
                     {{"p_member_id", ann.memberId}, {"p_user_id", ann.userId}, {"p_question_id", ids[0]},
                      {"p_selected_index", 0}}),
                 BackendError);
}

TEST_F(QuizBackend, AResetCategoryAnsweredAgainScoresNoMoreThanItsFirstAnswers) {
    const Member m = member();
    const QString cat = unique("cat");
    const QStringList ids = questions(cat, 3);
    QuizRepository quiz(*m.client);
    // A first round: one right, two wrong, which tells the correct options.
    QList<int> correct;
    for (int i = 0; i < 3; ++i)
        correct.append(runTask(quiz.saveQuizResult(cat, m.memberId, ids[i], 0, m.userId)).correctIndex);
    EXPECT_EQ(correct, QList<int>({0, 1, 2}));
    EXPECT_EQ(runTask(quiz.getUserStatistics(m.memberId))->totalPoints, 1);
    runTask(quiz.resetQuizResults(m.memberId, cat));
    EXPECT_EQ(runTask(quiz.getUserStatistics(m.memberId))->totalPoints, 0);
    // Answered again with the options known: stored and judged right, scoring what each first
    // answer scored.
    for (int i = 0; i < 3; ++i) {
        const QuizJudgement again = runTask(quiz.saveQuizResult(cat, m.memberId, ids[i], correct[i], m.userId));
        EXPECT_TRUE(again.storedNow && again.correct) << i;
        EXPECT_EQ(again.points, i == 0 ? 1 : 0) << i;
    }
    const auto stats = runTask(quiz.getUserStatistics(m.memberId));
    ASSERT_TRUE(stats.has_value());
    EXPECT_EQ(stats->totalPoints, 1);
    EXPECT_EQ(stats->totalCorrect, 3);
}

TEST_F(QuizBackend, AMemberReadsOnlyHisOwnAnswers) {
    const Member ann = member();
    const Member bob = member();
    const QString cat = unique("cat");
    const QStringList ids = questions(cat, 3);
    QuizRepository annQuiz(*ann.client);
    runTask(annQuiz.saveQuizResult(cat, ann.memberId, ids[0], 0, ann.userId));
    runTask(annQuiz.saveQuizResult(cat, ann.memberId, ids[2], -1, ann.userId));
    runTask(annQuiz.saveQuizResult(cat, ann.memberId, std::nullopt, 1, ann.userId));

    QStringList answered = runTask(annQuiz.getAnsweredQuestionIds(ann.memberId, cat));
    answered.sort();
    EXPECT_EQ(answered, QStringList({ids[0], ids[2]}));
    EXPECT_EQ(runTask(annQuiz.getQuestionResults(ann.memberId, cat)),
              (QHash<QString, bool>{{ids[0], true}, {ids[2], false}}));
    EXPECT_EQ(runTask(annQuiz.getQuestionSelectedIndices(ann.memberId, cat)),
              (QHash<QString, int>{{ids[0], 0}, {ids[2], -1}}));

    QuizRepository bobQuiz(*bob.client);
    auto anonymous = makeClient();
    QuizRepository anonymousQuiz(*anonymous);
    for (QuizRepository *other : {&bobQuiz, &anonymousQuiz}) {
        EXPECT_TRUE(runTask(other->getAnsweredQuestionIds(ann.memberId, cat)).isEmpty());
        EXPECT_TRUE(runTask(other->getQuestionResults(ann.memberId, cat)).isEmpty());
        EXPECT_TRUE(runTask(other->getAnsweredQuestionsWithAnswersPaginated(ann.memberId, {}, 0, {})).items.isEmpty());
    }
}

TEST_F(QuizBackend, QuestionsAreReadAndCountedByAnyoneSignedOutToo) {
    const QString cat = unique("cat");
    const QStringList ids = questions(cat, 5);
    auto anonymous = makeClient();
    QuizRepository quiz(*anonymous);
    struct Case {
        int limit;
        int expected;
    };
    for (const Case c : {Case{0, 5}, Case{5, 5}, Case{9, 5}, Case{2, 2}, Case{-1, 5}}) {
        const QList<Question> got = runTask(quiz.getQuestionsByCategory(cat, c.limit));
        ASSERT_EQ(got.size(), c.expected) << c.limit;
        for (const Question &q : got) {
            EXPECT_TRUE(ids.contains(q.id.value_or(""))) << c.limit;
            EXPECT_EQ(q.getOptions("en"), QStringList({"A", "B", "C"}));
            EXPECT_EQ(q.correctIndex, Question::unknownCorrectIndex) << "told with a judgement only";
        }
    }
    EXPECT_EQ(runTask(quiz.getTotalQuestionsCount(cat)), 5);
    EXPECT_EQ(runTask(quiz.getTotalQuestionsCount(unique("empty"))), 0);
    EXPECT_TRUE(runTask(quiz.getQuestionsByCategory(unique("empty"), 0)).isEmpty());
}

TEST_F(QuizBackend, QuestionsTheClientCouldNotReadCannotBeStoredAndClientsWriteNone) {
    const QString cat = unique("cat");
    auto row = [&](const QString &id) {
        return QJsonObject{{"id", QString(cat + id)},
                           {"category", cat},
                           {"question", "Q"},
                           {"options", QJsonArray{"a", "b"}},
                           {"correct_index", 1}};
    };
    struct Case {
        const char *what;
        QJsonObject row;
        const char *code;
    };
    QJsonObject outOfRange = row("_1");
    outOfRange["correct_index"] = 2;
    QJsonObject negative = row("_2");
    negative["correct_index"] = -1;
    QJsonObject noIndex = row("_3");
    noIndex.remove("correct_index");
    QJsonObject nullOption = row("_4");
    nullOption["options"] = QJsonArray{"a", QJsonValue()};
    QJsonObject shortEnglish = row("_5");
    shortEnglish["options_en"] = QJsonArray{"A"};
    QJsonObject noQuestion = row("_6");
    noQuestion.remove("question");
    for (const Case &c :
         {Case{"index past the options", outOfRange, "23514"}, Case{"negative index", negative, "23514"},
          Case{"no index", noIndex, "23502"}, Case{"a null option", nullOption, "23514"},
          Case{"English options of another length", shortEnglish, "23514"}, Case{"no question", noQuestion, "23502"}}) {
        try {
            runTask(service->from("questions").insert(c.row).execute());
            ADD_FAILURE() << c.what << " was stored";
        } catch (const BackendError &e) {
            EXPECT_EQ(e.code(), c.code) << c.what;
        }
    }
    const Member m = member();
    auto anonymous = makeClient();
    for (supabase::SupabaseClient *client : {m.client.get(), anonymous.get()})
        EXPECT_THROW(runTask(client->from("questions").insert(row("_ok")).execute()), BackendError);
    EXPECT_TRUE(serviceRows("questions", "category", cat).isEmpty());
}

TEST_F(QuizBackend, AResetDeletesOnlyTheCallersAnswersOfTheCategory) {
    const Member ann = member();
    const Member bob = member();
    const QString cat = unique("cat");
    const QString other = unique("other");
    const QStringList ids = questions(cat, 4);
    const QStringList otherIds = questions(other, 1);
    QuizRepository annQuiz(*ann.client);
    QuizRepository bobQuiz(*bob.client);
    runTask(annQuiz.saveQuizResult(cat, ann.memberId, ids[0], 0, ann.userId));
    runTask(annQuiz.saveQuizResult(cat, ann.memberId, ids[1], 0, ann.userId));
    runTask(annQuiz.saveQuizResult(other, ann.memberId, otherIds[0], 0, ann.userId));
    runTask(bobQuiz.saveQuizResult(cat, bob.memberId, ids[0], 0, bob.userId));

    try {
        runTask(bobQuiz.resetQuizResults(ann.memberId, cat));
        ADD_FAILURE() << "Bob reset Ann's answers";
    } catch (const QuizError &e) {
        EXPECT_EQ(e.message(), "Reset failed: forbidden");
    }
    EXPECT_EQ(answersOf(ann).size(), 3);
    auto anonymous = makeClient();
    EXPECT_ANY_THROW(runTask(QuizRepository(*anonymous).resetQuizResults(ann.memberId, cat)));

    const QJsonObject answer =
        rpc(*ann.client, "reset_quiz_results_for_user", {{"p_member_id", ann.memberId}, {"p_category", cat}})
            .toObject();
    EXPECT_EQ(answer.value("success"), QJsonValue(true));
    EXPECT_EQ(answer.value("deleted_count"), QJsonValue(2));
    EXPECT_EQ(answer.value("remaining_questions"), QJsonValue(4));
    EXPECT_TRUE(answer.value("message").isString());
    const auto left = answersOf(ann);
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left[0].value("category"), QJsonValue(other));
    EXPECT_EQ(answersOf(bob).size(), 1);
    // Resetting again (nothing left there) still succeeds.
    EXPECT_NO_THROW(runTask(annQuiz.resetQuizResults(ann.memberId, cat)));
}

TEST_F(QuizBackend, AReviewPageSkipsAnswersToDeletedQuestionsAndReportsItsRows) {
    const Member m = member();
    const QString cat = unique("cat");
    const QString other = unique("other");
    const QStringList ids = questions(cat, 4);
    const QStringList otherIds = questions(other, 1);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // q0 right, q1 wrong, q2 right, q3 wrong, oldest first; then one in the other category.
    for (int i = 0; i < 4; ++i)
        storeAnswer(m, ids[i], cat, i % 2 == 0 ? i % 3 : (i + 1) % 3, now.addSecs(-3600 * (5 - i)));
    storeAnswer(m, otherIds[0], other, 0, now.addSecs(-60));
    runTask(service->from("questions").remove().eq("id", ids[2]).execute());
    QuizRepository quiz(*m.client);

    const QuizAnswerPage all = runTask(quiz.getAnsweredQuestionsWithAnswersPaginated(m.memberId, cat, 0, {}));
    EXPECT_EQ(questionIds(all.items), QStringList({ids[3], ids[1], ids[0]}));
    EXPECT_EQ(all.rowCount, 4);
    ASSERT_EQ(all.items.size(), 3);
    EXPECT_FALSE(all.items[0].correct);
    EXPECT_EQ(all.items[0].selectedIndex, 1);
    EXPECT_EQ(all.items[0].category, cat);
    EXPECT_TRUE(all.items[0].createdAt.has_value());
    EXPECT_TRUE(all.items[2].correct);

    struct Case {
        std::optional<QString> category;
        std::optional<QString> result;
        QStringList expected;
        int rows;
    };
    const Case cases[] = {
        {cat, QString("poprawne"), {ids[0]}, 2},
        {cat, QString("bledne"), {ids[3], ids[1]}, 2},
        {cat, QString("wszystkie"), {ids[3], ids[1], ids[0]}, 4},
        {QString("wszystkie"), std::nullopt, {otherIds[0], ids[3], ids[1], ids[0]}, 5},
        {std::nullopt, QString("bledne"), {ids[3], ids[1]}, 2},
    };
    for (const Case &c : cases) {
        const QuizAnswerPage page =
            runTask(quiz.getAnsweredQuestionsWithAnswersPaginated(m.memberId, c.category, 0, c.result));
        EXPECT_EQ(questionIds(page.items), c.expected)
            << c.category.value_or("-").toStdString() << " " << c.result.value_or("-").toStdString();
        EXPECT_EQ(page.rowCount, c.rows);
    }
    EXPECT_TRUE(runTask(quiz.getAnsweredQuestionsWithAnswersPaginated(m.memberId, cat, 4, {})).items.isEmpty());
}

TEST_F(QuizBackend, PagesGoByStoredRowsSoADeletedQuestionDoesNotEndTheReview) {
    const Member m = member();
    const QString cat = unique("cat");
    const QStringList ids = questions(cat, 55);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    storeRightAnswers(m, ids, 55, QString(), now.addSecs(-60), 60); // no category: "ogolny" in the review
    runTask(service->from("questions").remove().inList("id", QStringList({ids[3], ids[10]})).execute());
    QuizRepository quiz(*m.client);

    const QuizAnswerPage first = runTask(quiz.getAnsweredQuestionsWithAnswersPaginated(m.memberId, {}, 0, {}));
    EXPECT_EQ(first.rowCount, QuizRepository::reviewPageSize);
    EXPECT_EQ(first.items.size(), QuizRepository::reviewPageSize - 2);
    EXPECT_EQ(first.items.first().question.id, ids[0]);
    EXPECT_EQ(first.items.first().category, "ogolny");
    const QuizAnswerPage second =
        runTask(quiz.getAnsweredQuestionsWithAnswersPaginated(m.memberId, {}, first.rowCount, {}));
    EXPECT_EQ(second.rowCount, 5);
    EXPECT_EQ(questionIds(second.items), ids.mid(50));
}

TEST_F(QuizBackend, StatisticsAreTheMembersOwnAndComeAsNumbers) {
    const Member ann = member();
    const Member bob = member();
    const QString cat = unique("cat");
    const QString other = unique("other");
    const QStringList ids = questions(cat, 4);
    const QStringList otherIds = questions(other, 1);
    QuizRepository annQuiz(*ann.client);
    for (int i = 0; i < 4; ++i)
        runTask(annQuiz.saveQuizResult(cat, ann.memberId, ids[i], i < 3 ? i % 3 : 2, ann.userId));
    runTask(annQuiz.saveQuizResult(other, ann.memberId, otherIds[0], 0, ann.userId));

    const auto stats = runTask(annQuiz.getUserStatistics(ann.memberId));
    ASSERT_TRUE(stats.has_value());
    EXPECT_EQ(stats->totalPoints, 4);
    EXPECT_EQ(stats->totalCorrect, 4);
    EXPECT_EQ(stats->totalAnswered, 5);
    EXPECT_DOUBLE_EQ(stats->accuracyPercentage, 80.0);
    EXPECT_GE(stats->rankPosition, 1);
    EXPECT_EQ(stats->pointsByCategory, (QMap<QString, int>{{cat, 3}, {other, 1}}));
    const QJsonArray raw = rpc(*ann.client, "get_user_quiz_stats", {{"p_member_id", ann.memberId}}).toArray();
    ASSERT_EQ(raw.size(), 1);
    for (const char *key : {"total_points", "total_correct", "total_answered", "accuracy_percentage", "rank_position"})
        EXPECT_TRUE(raw[0].toObject().value(key).isDouble()) << key;

    // Another member's figures: no row, which the client reads as zeros.
    EXPECT_EQ(rpc(*bob.client, "get_user_quiz_stats", {{"p_member_id", ann.memberId}}), QJsonValue(QJsonArray()));
    EXPECT_EQ(runTask(QuizRepository(*bob.client).getUserStatistics(ann.memberId)), QuizStatistics());
    // Bob's own, without answers: zeros and no place.
    EXPECT_EQ(runTask(QuizRepository(*bob.client).getUserStatistics(bob.memberId)), QuizStatistics());

    // An administrator may read anyone's.
    runTask(service->from("users_auth").update(QJsonObject{{"is_admin", true}}).eq("id", bob.userId).execute());
    const auto seenByAdmin = runTask(QuizRepository(*bob.client).getUserStatistics(ann.memberId));
    ASSERT_TRUE(seenByAdmin.has_value());
    EXPECT_EQ(seenByAdmin->totalAnswered, 5);
}

TEST_F(QuizBackend, RankGoesByPointsThenCorrectAnswersThenTheEarlierLastAnswer) {
    const QString cat = unique("cat");
    const QStringList ids = questions(cat, 3);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const Member early = member();
    const Member late = member();
    const Member best = member();
    for (int i = 0; i < 2; ++i) {
        storeAnswer(early, ids[i], cat, i % 3, now.addSecs(-7200 + i));
        storeAnswer(late, ids[i], cat, i % 3, now.addSecs(-3600 + i));
    }
    for (int i = 0; i < 3; ++i)
        storeAnswer(best, ids[i], cat, i % 3, now.addSecs(-60 + i));
    auto rank = [&](const Member &m) {
        return runTask(QuizRepository(*m.client).getUserStatistics(m.memberId))->rankPosition;
    };
    EXPECT_LT(rank(best), rank(early));
    EXPECT_LT(rank(early), rank(late));
}

TEST_F(QuizBackend, TheTopFiveIsOpenToAnyoneAndNamesOnlyVisibleNicknames) {
    auto anonymous = makeClient();
    // Whatever other tests store (none of them above 100 points), these three score more.
    int top = 100;
    for (const QJsonValue &row : rpc(*anonymous, "get_quiz_leaderboard_top5").toArray())
        top = std::max(top, row.toObject().value("total_points").toInt());
    const QString cat = unique("cat");
    const QStringList ids = questions(cat, top + 3);
    const Member named = member(QStringLiteral("champion"));
    const Member unnamed = member(QString());
    const Member hidden = member(QStringLiteral("hidden"));
    runTask(service->from("user_profiles")
                .update(QJsonObject{{"visibility", false}})
                .eq("user_id", hidden.userId)
                .execute());
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QList<std::pair<const Member *, int>> scorers = {{&named, top + 3}, {&unnamed, top + 2}, {&hidden, top + 1}};
    for (const auto &[m, count] : scorers)
        storeRightAnswers(*m, ids, count, cat, now);

    const QJsonArray board = rpc(*anonymous, "get_quiz_leaderboard_top5").toArray();
    ASSERT_GE(board.size(), 3);
    EXPECT_LE(board.size(), 5);
    const QString namedNickname =
        serviceRows("user_profiles", "user_id", named.userId).first().value("nickname").toString();
    struct Expected {
        const Member *m;
        QJsonValue nickname;
        int points;
    };
    const Expected expected[] = {
        {&named, namedNickname, top + 3}, {&unnamed, QJsonValue(), top + 2}, {&hidden, QJsonValue(), top + 1}};
    for (int i = 0; i < 3; ++i) {
        const QJsonObject row = board[i].toObject();
        EXPECT_EQ(row.value("member_id"), QJsonValue(expected[i].m->memberId)) << i;
        EXPECT_EQ(row.value("nickname"), expected[i].nickname) << i;
        EXPECT_EQ(row.value("total_points"), QJsonValue(expected[i].points)) << i;
        EXPECT_EQ(row.value("rank_position"), QJsonValue(i + 1)) << i;
        EXPECT_EQ(row.value("accuracy_percentage"), QJsonValue(100)) << i;
    }

    // The sign-in prefetch warms the cache with the same list.
    testing_support::TemporaryPreferences prefs;
    runTask(supabase::SupabaseClient::initialize(env.url, env.anonKey, [] {
        supabase::ClientOptions o;
        o.persistSession = false;
        return o;
    }()));
    runTask(PrefetchService::prefetchCriticalData());
    const auto cached = CacheService::getCachedQuizLeaderboard();
    ASSERT_TRUE(cached.has_value());
    ASSERT_GE(cached->size(), 3);
    EXPECT_EQ(cached->first().value("member_id"), QJsonValue(named.memberId));
    EXPECT_TRUE(cached->at(1).contains("nickname"));
    EXPECT_TRUE(cached->at(1).value("nickname").isNull());
    supabase::SupabaseClient::dispose();
}

TEST_F(QuizBackend, TheChangeFeedCarriesOnlyTheSubscribersOwnAnswers) {
    const Member ann = member();
    const Member bob = member();
    const QString cat = unique("cat");
    const QStringList ids = questions(cat, 2);
    QList<PostgresChangePayload> annHeard, bobHeard;
    auto listen = [&](const Member &m, QList<PostgresChangePayload> &heard) {
        auto *channel = m.client->channel("quiz_leaderboard_realtime");
        auto record = [&heard](const PostgresChangePayload &p) {
            heard.append(p);
        };
        channel->onPostgresChanges(PostgresChangeEvent::Insert, "public", "quiz_results", {}, record);
        channel->onPostgresChanges(PostgresChangeEvent::Update, "public", "quiz_results", {}, record);
        return subscribe(channel);
    };
    ASSERT_TRUE(listen(ann, annHeard));
    ASSERT_TRUE(listen(bob, bobHeard));

    QuizRepository annQuiz(*ann.client);
    QuizRepository bobQuiz(*bob.client);
    runTask(annQuiz.saveQuizResult(cat, ann.memberId, ids[0], 0, ann.userId));
    runTask(bobQuiz.saveQuizResult(cat, bob.memberId, ids[1], 1, bob.userId));
    runTask(annQuiz.saveQuizResult(cat, ann.memberId, ids[1], 1, ann.userId));
    ASSERT_TRUE(waitUntil([&] { return annHeard.size() >= 2 && bobHeard.size() >= 1; }, 15000));
    testing_support::pump(500);

    ASSERT_EQ(annHeard.size(), 2);
    EXPECT_EQ(annHeard[0].eventType, "INSERT");
    EXPECT_EQ(annHeard[1].eventType, "INSERT");
    for (const auto &p : annHeard)
        EXPECT_EQ(p.newRecord.value("member_id"), QJsonValue(ann.memberId));
    ASSERT_EQ(bobHeard.size(), 1);
    EXPECT_EQ(bobHeard[0].newRecord.value("member_id"), QJsonValue(bob.memberId));
}
