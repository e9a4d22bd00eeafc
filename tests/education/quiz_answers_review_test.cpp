// The answers review over a scripted back end on 127.0.0.1: paging by the stored rows (answers to
// deleted questions do not end it), the late page of an old filter, and what an answer card shows.

#include "quiz_screen_root.h"
#include "scripted_quiz_backend.h"

#include "providers/auth_provider.h"
#include "screens/quiz_answers_review_screen.h"
#include "supabase/supabase_client.h"
#include "toolkit/navigator.h"
#include "toolkit/provider.h"

#include "test_support.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrlQuery>

#include <gtest/gtest.h>

using quiz_testing::ScriptedQuizBackend;
using testing_support::FakeHttpServer;
using testing_support::pump;
using testing_support::runTask;
using testing_support::waitUntil;
using Content = QuizAnswersReviewScreen::Content;

namespace {

// Both the signed-in member and the owner of the stored answers, so the screen's query finds the
// rows that the tests put on the back end.
constexpr auto kMember = "M-2002";

// Gathers the text of every label with this object name at any depth under `card`, in the order
// findChildren returns them. Hidden labels count too, and no match gives an empty list.
QStringList texts(QWidget *card, const char *name) {
    QStringList out;
    for (QLabel *label : card->findChildren<QLabel *>(QString::fromLatin1(name)))
        out.append(label->text());
    return out;
}

// Each test stores answers on the scripted back end first, then calls open(), which loads the
// first page; later pages come from scrollToEnd() and new lists from clicks on the filter chips.
// Request counts and query strings are read back from `backend`.
class AnswersReview : public ::testing::Test {
protected:
    void SetUp() override {
        // The back end has to answer before any screen opens, and the member id is set before then
        // too. `navigator` can only be read once screens.open() has run.
        backend.serveAsTheBackEnd(server);
        screens.auth.memberId = QString::fromLatin1(kMember);
        screens.open(QLocale(QLocale::English));
        navigator = screens.navigator;
    }
    void TearDown() override {
        // The screens go before the client they make their requests through.
        screens.close();
        supabase::SupabaseClient::dispose();
    }

    // `count` answers in `category`, newest first in id order; every third one wrong.
    QStringList answers(const QString &category, int count, int firstMinute = 0) {
        const QStringList ids = backend.addQuestions(category, count);
        for (int i = 0; i < count; ++i) {
            // The right option follows the index, and a wrong answer takes the next one round: i =
            // 2 is right at 2 and stores 3, while i = 11 is right at 3 and wraps to 0. A higher
            // minute means an older answer, so a second batch with a larger `firstMinute` sorts
            // after the first.
            const int right = i % 4;
            backend.storeAnswer(kMember, ids[i], category, i % 3 == 2 ? (right + 1) % 4 : right, i % 3 != 2,
                                firstMinute + i);
        }
        return ids;
    }

    // Returns once the first page has settled, so callers can check items and cards at once. A
    // time-out is recorded as a failure but does not stop the test.
    QuizAnswersReviewScreen *open() {
        auto *screen = new QuizAnswersReviewScreen;
        navigator->push(screen, "/quiz-review");
        EXPECT_TRUE(waitUntil([screen] { return !screen->isLoading(); }));
        pump(20);
        return screen;
    }

    // A scroll bar signals only a change of value, so a call while already at the end does nothing
    // by itself.
    void scrollToEnd(QuizAnswersReviewScreen *screen) {
        QScrollBar *bar = screen->scrollArea()->verticalScrollBar();
        bar->setValue(bar->maximum());
        pump(0);
    }

    testing_support::TemporaryPreferences prefs;
    FakeHttpServer server;
    ScriptedQuizBackend backend;
    quiz_testing::ScreenRoot screens;
    // Bound to a member of `screens`, which therefore has to be declared above it.
    AuthProvider &auth = screens.auth;
    Navigator *navigator = nullptr;
};

} // namespace

TEST_F(AnswersReview, ExactlyFiftyAnswersAskOnceMoreAndThenStop) {
    answers("podstawy", 50);
    QuizAnswersReviewScreen *screen = open();
    ASSERT_EQ(screen->items().size(), 50);
    // A full page cannot tell whether more rows follow, so the screen must still expect some; the
    // empty second page is what ends the paging.
    EXPECT_TRUE(screen->hasMore());
    EXPECT_EQ(backend.pageRequests().size(), 1);
    const QUrlQuery first(backend.pageRequests().first().url);
    EXPECT_EQ(first.queryItemValue("order"), "created_at.desc");
    EXPECT_EQ(first.queryItemValue("limit"), "50");

    scrollToEnd(screen);
    ASSERT_TRUE(waitUntil([&] { return !screen->hasMore() && !screen->isLoadingMore(); }));
    ASSERT_EQ(backend.pageRequests().size(), 2);
    EXPECT_EQ(QUrlQuery(backend.pageRequests().last().url).queryItemValue("offset"), "50");
    EXPECT_EQ(screen->items().size(), 50);
    scrollToEnd(screen);
    // Moving to the top first makes the next scroll a real change that could trigger a load.
    screen->scrollArea()->verticalScrollBar()->setValue(0);
    scrollToEnd(screen);
    // Leaves time for an unwanted third request to reach the back end before the count is checked.
    pump(100);
    EXPECT_EQ(backend.pageRequests().size(), 2);
}

TEST_F(AnswersReview, AnswersToDeletedQuestionsDoNotEndThePaging) {
    const QStringList ids = answers("techniczna", 60);
    backend.removeQuestion(ids[7]);
    QuizAnswersReviewScreen *screen = open();
    // The page holds 50 rows, but the one for ids[7] has no question left to show. An offset of 49
    // would fetch the last row again.
    EXPECT_EQ(screen->items().size(), 49);
    EXPECT_EQ(screen->offset(), 50) << "the offset goes by the rows of the page";
    EXPECT_TRUE(screen->hasMore());

    scrollToEnd(screen);
    ASSERT_TRUE(waitUntil([&] { return !screen->hasMore() && !screen->isLoadingMore(); }));
    EXPECT_EQ(screen->items().size(), 59);
    EXPECT_EQ(screen->offset(), 60);
    EXPECT_EQ(screen->cards().size(), 59);
    EXPECT_EQ(screen->items().last().question.id, ids[59]);
    // The second page has 10 rows, short of the limit of 50, so it ends the paging without a third
    // request.
    EXPECT_EQ(backend.pageRequests().size(), 2);
}

TEST_F(AnswersReview, ALatePageOfTheOldFilterStaysOutOfTheNewList) {
    answers("podstawy", 50, 0);
    // These are older than all the "podstawy" answers, so the unfiltered second page holds exactly
    // these 30. If it leaked into the filtered list, the categories would still match and only the
    // count would show it, as 60.
    answers("ogolny", 30, 100);
    // Only the second page is held back; the first page of the new filter is answered at once and
    // overtakes it.
    backend.pageDelay = [](const FakeHttpServer::Request &r) {
        return r.query("offset") == "50" ? 600 : 0;
    };
    QuizAnswersReviewScreen *screen = open();
    ASSERT_EQ(screen->items().size(), 50);
    scrollToEnd(screen);
    // The old request must still be under way when the chip is clicked, or there is no race to
    // test.
    ASSERT_TRUE(screen->isLoadingMore());

    screen->categoryChip("ogolny")->click();
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
    EXPECT_EQ(screen->items().size(), 30);
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoadingMore(); }, 3000));
    pump(50);
    EXPECT_EQ(screen->items().size(), 30);
    for (const QuizAnswerItem &item : screen->items())
        EXPECT_EQ(item.category, "ogolny");
    EXPECT_EQ(screen->cards().size(), 30);
    EXPECT_FALSE(screen->hasMore());
    EXPECT_EQ(screen->categoryFilter(), "ogolny");
    EXPECT_TRUE(screen->categoryChip("ogolny")->isChecked());
    EXPECT_FALSE(screen->categoryChip("wszystkie")->isChecked());
}

TEST_F(AnswersReview, ResultChipsToggleAndNarrowTheQuery) {
    answers("podstawy", 9);
    QuizAnswersReviewScreen *screen = open();
    EXPECT_EQ(screen->items().size(), 9);
    screen->resultChip("bledne")->click();
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
    // Of indexes 0 to 8, the wrong ones are 2, 5 and 8.
    EXPECT_EQ(screen->items().size(), 3);
    EXPECT_EQ(QUrlQuery(backend.pageRequests().last().url).queryItemValue("correct"), "eq.false");
    // A second click on the active chip clears the filter, which drops the `correct` parameter
    // from the query altogether.
    screen->resultChip("bledne")->click();
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
    EXPECT_EQ(screen->resultFilter(), "wszystkie");
    EXPECT_EQ(screen->items().size(), 9);
    EXPECT_FALSE(QUrlQuery(backend.pageRequests().last().url).hasQueryItem("correct"));
}

TEST_F(AnswersReview, WhatAnAnswerCardShows) {
    // Newest first: a time-out, an unknown category, a right answer, and a Polish-only question.
    backend.questions.append(QJsonObject{{"id", "pl_only"},
                                         {"category", "ogolny"},
                                         {"question", "Tylko po polsku?"},
                                         {"options", QJsonArray{"Tak", "Nie"}},
                                         {"correct_index", 1},
                                         {"explanation", "Bo tak."}});
    const QStringList ids = backend.addQuestions("podstawy", 3); // right at 0, 1, 2
    // With -1 no option was chosen, so the card has just the row of the right answer.
    backend.storeAnswer(kMember, ids[0], "podstawy", -1, false, 0);
    // The question itself is in "podstawy", so the tag must come from the answer's own category,
    // shown as it stands when it has no label. The chosen row, d, comes before the right one, b.
    backend.storeAnswer(kMember, ids[1], "gielda", 3, false, 1);
    backend.storeAnswer(kMember, ids[2], "podstawy", 2, true, 2);
    // The question has no English fields, so an English screen falls back to its Polish text.
    backend.storeAnswer(kMember, "pl_only", "ogolny", 0, false, 3);
    QuizAnswersReviewScreen *screen = open();
    ASSERT_EQ(screen->cards().size(), 4);

    // `rows` and `correct` run in parallel, one entry for each answer row from top to bottom.
    struct Expected {
        QString tag;
        QString question;
        QStringList rows;
        QList<bool> correct;
        QStringList explanation;
    };
    const Expected expected[] = {
        {"Quiz - Basics", "Question podstawy_00", {"podstawy_00 a"}, {true}, {"Explanation podstawy_00"}},
        {"gielda",
         "Question podstawy_01",
         {"podstawy_01 d", "podstawy_01 b"},
         {false, true},
         {"Explanation podstawy_01"}},
        {"Quiz - Basics", "Question podstawy_02", {"podstawy_02 c"}, {true}, {"Explanation podstawy_02"}},
        {"General Quiz", "Tylko po polsku?", {"Tak", "Nie"}, {false, true}, {"Bo tak."}},
    };
    for (int i = 0; i < 4; ++i) {
        QWidget *card = screen->cards().at(i);
        EXPECT_EQ(texts(card, "category_tag"), QStringList{expected[i].tag}) << i;
        EXPECT_EQ(texts(card, "card_question"), QStringList{expected[i].question}) << i;
        EXPECT_EQ(texts(card, "answer_text"), expected[i].rows) << i;
        QList<bool> correct;
        for (QWidget *row : card->findChildren<QWidget *>("answer_row"))
            correct.append(row->property("correct").toBool());
        EXPECT_EQ(correct, expected[i].correct) << i;
        EXPECT_EQ(texts(card, "explanation_text"), expected[i].explanation) << i;
    }
}

TEST_F(AnswersReview, WithoutAMemberTheEmptyStateShowsAndNothingIsAsked) {
    // Cleared before open(), so the first load already finds no member.
    auth.memberId.reset();
    QuizAnswersReviewScreen *screen = open();
    EXPECT_EQ(screen->content(), Content::Empty);
    EXPECT_FALSE(screen->hasMore());
    EXPECT_TRUE(backend.pageRequests().isEmpty());
    EXPECT_EQ(screen->findChild<QLabel *>("review_empty")->text(), "No answered questions");
}
