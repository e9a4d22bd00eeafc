// Where the quiz of each category stands on the device: the two keys of a category, what reading
// and clearing them gives, and that categories never touch each other's keys.

#include "core/preferences.h"
#include "services/quiz_progress_service.h"

#include "test_support.h"

#include <gtest/gtest.h>

using testing_support::TemporaryPreferences;

TEST(QuizProgressService, EachCategoryKeepsItsPositionAndAnsweredIdsUnderItsOwnKeys) {
    TemporaryPreferences prefs;
    Preferences &store = Preferences::instance();
    QuizProgressService::saveCurrentQuestionIndex("techniczna", 4);
    QuizProgressService::markQuestionAsAnswered("techniczna", "q_t_2");
    QuizProgressService::markQuestionAsAnswered("techniczna", "q_t_1");

    EXPECT_EQ(store.getInt("quiz_progress_techniczna_index"), 4);
    EXPECT_EQ(store.getStringList("quiz_answered_techniczna_ids"), QStringList({"q_t_2", "q_t_1"}));
    EXPECT_EQ(store.keys().size(), 2);
    EXPECT_EQ(QuizProgressService::_currentIndexKey("ogolny"), "quiz_progress_ogolny_index");
    EXPECT_EQ(QuizProgressService::_answeredQuestionsKey("ogolny"), "quiz_answered_ogolny_ids");
}

TEST(QuizProgressService, APositionReadsBackUntilItsCategoryIsCleared) {
    TemporaryPreferences prefs;
    EXPECT_EQ(QuizProgressService::getCurrentQuestionIndex("ogolny"), std::nullopt);
    QuizProgressService::saveCurrentQuestionIndex("ogolny", 3);
    EXPECT_EQ(QuizProgressService::getCurrentQuestionIndex("ogolny"), 3);
    QuizProgressService::saveCurrentQuestionIndex("ogolny", 0);
    EXPECT_EQ(QuizProgressService::getCurrentQuestionIndex("ogolny"), 0);
    QuizProgressService::markQuestionAsAnswered("ogolny", "q1");

    QuizProgressService::clearProgress("ogolny");
    EXPECT_EQ(QuizProgressService::getCurrentQuestionIndex("ogolny"), std::nullopt);
    EXPECT_TRUE(Preferences::instance().keys().isEmpty());
}

TEST(QuizProgressService, AnIdIsListedOnceInTheOrderItWasFirstAnswered) {
    TemporaryPreferences prefs;
    for (const char *id : {"b", "a", "b", "c", "a"})
        QuizProgressService::markQuestionAsAnswered("podstawy", id);
    EXPECT_EQ(Preferences::instance().getStringList("quiz_answered_podstawy_ids"), QStringList({"b", "a", "c"}));
}

TEST(QuizProgressService, ClearingOneCategoryLeavesTheOthers) {
    TemporaryPreferences prefs;
    for (const char *category : {"podstawy", "techniczna", "fundamentalna", "ogolny"}) {
        QuizProgressService::saveCurrentQuestionIndex(category, 2);
        QuizProgressService::markQuestionAsAnswered(category, QString(category) + "_q");
    }
    QuizProgressService::clearProgress("techniczna");
    EXPECT_EQ(QuizProgressService::getCurrentQuestionIndex("techniczna"), std::nullopt);
    EXPECT_FALSE(Preferences::instance().contains("quiz_answered_techniczna_ids"));
    for (const char *category : {"podstawy", "fundamentalna", "ogolny"}) {
        EXPECT_EQ(QuizProgressService::getCurrentQuestionIndex(category), 2) << category;
        EXPECT_EQ(Preferences::instance().getStringList(QuizProgressService::_answeredQuestionsKey(category)),
                  QStringList({QString(category) + "_q"}));
    }
}
