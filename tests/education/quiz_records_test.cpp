// The question-quiz records as the back end and the leaderboard cache hand them over: what each
// row shape reads as, which shapes fail the read, and the round trip of what the cache stores.

#include "features/quiz/data/models/quiz_leaderboard_entry.h"
#include "features/quiz/data/models/quiz_statistics.h"
#include "models/question.h"

#include "test_support.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

QJsonObject parse(const char *json) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(json), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json;
    return doc.object();
}

const char *fullQuestion = R"({"id": "q1", "category": "techniczna", "question": "Co to RSI?",
    "options": ["Oscylator", "Średnia"], "correct_index": 0, "explanation": "Wskaźnik siły",
    "question_en": "What is RSI?", "options_en": ["Oscillator", "Average"], "explanation_en": "Strength index"})";

} // namespace

TEST(Question, ReadsEveryColumnOfAFullRow) {
    const Question q = Question::fromJson(parse(fullQuestion));
    EXPECT_EQ(q.id, "q1");
    EXPECT_EQ(q.category, "techniczna");
    EXPECT_EQ(q.question, "Co to RSI?");
    EXPECT_EQ(q.options, QStringList({"Oscylator", "Średnia"}));
    EXPECT_EQ(q.correctIndex, 0);
    EXPECT_EQ(q.explanation, "Wskaźnik siły");
    EXPECT_EQ(q.questionEn, "What is RSI?");
    EXPECT_EQ(q.optionsEn, QStringList({"Oscillator", "Average"}));
    EXPECT_EQ(q.explanationEn, "Strength index");
}

TEST(Question, OptionalColumnsMissingOrNullAreAbsent) {
    for (const char *row : {R"({"question": "Q", "options": ["a"], "correct_index": 0})",
                            R"({"id": null, "category": null, "question": "Q", "options": ["a"], "correct_index": 0,
                                "explanation": null, "question_en": null, "options_en": null, "explanation_en": null})"}) {
        const Question q = Question::fromJson(parse(row));
        EXPECT_FALSE(q.id || q.category || q.explanation || q.questionEn || q.optionsEn || q.explanationEn) << row;
        EXPECT_EQ(q.options, QStringList({"a"}));
    }
}

TEST(Question, AQuestionNotYetJudgedHasNoCorrectIndex) {
    // The back end tells the correct option only with the judgement of an answer.
    for (const char *row : {R"({"question": "Q", "options": ["a", "b"]})",
                            R"({"question": "Q", "options": ["a", "b"], "correct_index": null})"})
        EXPECT_EQ(Question::fromJson(parse(row)).correctIndex, Question::unknownCorrectIndex) << row;
}

TEST(Question, RowsOfTheWrongShapeFailTheRead) {
    // No bound test of correct_index against the options: the table's own check sees to that.
    EXPECT_EQ(Question::fromJson(parse(R"({"question": "Q", "options": ["a"], "correct_index": 7})")).correctIndex, 7);
    for (const char *row : {
             R"({"question": "Q", "options": ["a", "b"], "correct_index": 1.5})",
             R"({"question": "Q", "options": ["a", "b"], "correct_index": "1"})",
             R"({"options": ["a", "b"], "correct_index": 0})", // no question
             R"({"question": 5, "options": ["a", "b"], "correct_index": 0})",
             R"({"question": "Q", "correct_index": 0})", // no options
             R"({"question": "Q", "options": "a,b", "correct_index": 0})",
             R"({"question": "Q", "options": ["a", 2], "correct_index": 0})", // a non-text option
             R"({"question": "Q", "options": ["a", null], "correct_index": 0})",
             R"({"question": "Q", "options": ["a"], "correct_index": 0, "options_en": ["x", 1]})",
             R"({"question": "Q", "options": ["a"], "correct_index": 0, "options_en": "x"})",
             R"({"id": 12, "question": "Q", "options": ["a"], "correct_index": 0})",
             R"({"question": "Q", "options": ["a"], "correct_index": 0, "explanation_en": true})",
         })
        EXPECT_THROW(Question::fromJson(parse(row)), std::invalid_argument) << row;
}

TEST(Question, EnglishTextsOnlyWhenAskedForAndPresent) {
    const Question full = Question::fromJson(parse(fullQuestion));
    Question blankEnglish = full;
    blankEnglish.questionEn = QString();
    blankEnglish.optionsEn = QStringList();
    blankEnglish.explanationEn = QString();
    Question noEnglish = full;
    noEnglish.questionEn.reset();
    noEnglish.optionsEn.reset();
    noEnglish.explanationEn.reset();
    Question noExplanation = noEnglish;
    noExplanation.explanation.reset();

    struct Case {
        const Question *q;
        const char *code;
        QString question;
        QStringList options;
        std::optional<QString> explanation;
    };
    const Case cases[] = {
        {&full, "en", "What is RSI?", {"Oscillator", "Average"}, QString("Strength index")},
        {&full, "pl", "Co to RSI?", {"Oscylator", "Średnia"}, QString("Wskaźnik siły")},
        {&full, "de", "Co to RSI?", {"Oscylator", "Średnia"}, QString("Wskaźnik siły")},
        {&blankEnglish, "en", "Co to RSI?", {"Oscylator", "Średnia"}, QString("Wskaźnik siły")},
        {&noEnglish, "en", "Co to RSI?", {"Oscylator", "Średnia"}, QString("Wskaźnik siły")},
        {&noExplanation, "en", "Co to RSI?", {"Oscylator", "Średnia"}, std::nullopt},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.q->getQuestion(c.code), c.question) << c.code;
        EXPECT_EQ(c.q->getOptions(c.code), c.options) << c.code;
        EXPECT_EQ(c.q->getExplanation(c.code), c.explanation) << c.code;
    }
}

TEST(QuizStatistics, NumbersMustBeJsonNumbersAndWholeFieldsTruncate) {
    struct Case {
        const char *json;
        QuizStatistics expected;
    };
    QuizStatistics twelve;
    twelve.totalPoints = 12;
    QuizStatistics full;
    full.totalPoints = 7;
    full.totalCorrect = 7;
    full.totalAnswered = 10;
    full.accuracyPercentage = 70.0;
    full.rankPosition = 3;
    full.pointsByCategory = {{"podstawy", 4}, {"ogolny", 3}};
    QuizStatistics nullCategory;
    nullCategory.pointsByCategory = {{"techniczna", 0}, {"ogolny", -2}};
    QuizStatistics realAccuracy;
    realAccuracy.accuracyPercentage = 66.67;
    realAccuracy.totalAnswered = -3;
    const Case cases[] = {
        {R"({"total_points": 12.9})", twelve},
        {R"({})", QuizStatistics()},
        {R"({"total_points": null, "total_correct": null, "total_answered": null, "accuracy_percentage": null,
             "rank_position": null, "points_by_category": null})",
         QuizStatistics()},
        {R"({"total_points": 7, "total_correct": 7, "total_answered": 10, "accuracy_percentage": 70,
             "rank_position": 3, "points_by_category": {"podstawy": 4, "ogolny": 3}})",
         full},
        {R"({"points_by_category": {"techniczna": null, "ogolny": -2.7}})", nullCategory},
        {R"({"accuracy_percentage": 66.67, "total_answered": -3.9})", realAccuracy},
    };
    for (const Case &c : cases)
        EXPECT_EQ(QuizStatistics::fromJson(parse(c.json)), c.expected) << c.json;

    for (const char *json :
         {R"({"total_points": "12"})", R"({"accuracy_percentage": "70.5"})", R"({"rank_position": true})",
          R"({"total_correct": [1]})", R"({"points_by_category": [1, 2]})", R"({"points_by_category": "podstawy"})",
          R"({"points_by_category": {"podstawy": "4"}})", R"({"total_answered": 1e12})"})
        EXPECT_THROW(QuizStatistics::fromJson(parse(json)), std::invalid_argument) << json;
}

TEST(QuizStatistics, WrittenStatisticsReadBackEqual) {
    QuizStatistics s;
    s.totalPoints = 42;
    s.totalCorrect = 42;
    s.totalAnswered = 55;
    s.accuracyPercentage = 76.36;
    s.rankPosition = 2;
    s.pointsByCategory = {{"podstawy", 40}, {"fundamentalna", 2}};
    const QJsonObject json = s.toJson();
    EXPECT_EQ(json.keys(), QStringList({"accuracy_percentage", "points_by_category", "rank_position", "total_answered",
                                        "total_correct", "total_points"}));
    EXPECT_EQ(QuizStatistics::fromJson(json), s);
    EXPECT_EQ(QuizStatistics::fromJson(QuizStatistics().toJson()), QuizStatistics());
}

TEST(QuizLeaderboardEntry, MemberIdFallsBackToEmptyAndNicknameStaysAbsent) {
    const QuizLeaderboardEntry bare = QuizLeaderboardEntry::fromJson(parse(R"({"total_points": 5.5})"));
    EXPECT_EQ(bare.memberId, QString(""));
    EXPECT_FALSE(bare.nickname.has_value());
    EXPECT_EQ(bare.totalPoints, 5);
    const QJsonObject written = bare.toJson();
    ASSERT_TRUE(written.contains("nickname"));
    EXPECT_TRUE(written.value("nickname").isNull());
    EXPECT_EQ(written.value("member_id"), QJsonValue(""));
    EXPECT_EQ(QuizLeaderboardEntry::fromJson(written), bare);

    const QuizLeaderboardEntry named = QuizLeaderboardEntry::fromJson(
        parse(R"({"member_id": "mem_a11ce000", "nickname": "anna_trades", "total_points": 24, "total_correct": 24,
                  "total_answered": 30, "accuracy_percentage": 80, "rank_position": 1})"));
    EXPECT_EQ(named.memberId, "mem_a11ce000");
    EXPECT_EQ(named.nickname, "anna_trades");
    EXPECT_EQ(named.accuracyPercentage, 80.0);
    EXPECT_EQ(named.rankPosition, 1);
    EXPECT_EQ(QuizLeaderboardEntry::fromJson(named.toJson()), named);
    // What the cache stores is the JSON text: the round trip holds through it too.
    const QJsonObject throughText =
        QJsonDocument::fromJson(QJsonDocument(named.toJson()).toJson(QJsonDocument::Compact)).object();
    EXPECT_EQ(QuizLeaderboardEntry::fromJson(throughText), named);
}

TEST(QuizLeaderboardEntry, ValuesOfAnotherKindFailTheRead) {
    for (const char *json :
         {R"({"member_id": 12})", R"({"nickname": 5})", R"({"nickname": {"a": 1}})", R"({"total_points": "12"})",
          R"({"accuracy_percentage": "80"})", R"({"rank_position": false})"})
        EXPECT_THROW(QuizLeaderboardEntry::fromJson(parse(json)), std::invalid_argument) << json;
}
