// The question quiz session over a scripted back end on 127.0.0.1: the option shuffle, the clock
// (driven tick by tick), what a load decides, the bottom bar, the results dialog, a refused write
// and the reset, which goes on after the screen has closed.

#include "quiz_screen_root.h"
#include "scripted_quiz_backend.h"

#include "core/preferences.h"
#include "desktop/shell/desktop_shell.h"
#include "l10n/s.h"
#include "navigation/push_navigation.h"
#include "providers/auth_provider.h"
#include "providers/timezone_provider.h"
#include "screens/main_navigation_screen.h"
#include "screens/quiz_screen.h"
#include "services/quiz_progress_service.h"
#include "services/signals_service.h"
#include "supabase/supabase_client.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "toolkit/provider.h"
#include "ui/orvanta_theme.h"
#include "widgets/edu_shared_widgets.h"
#include "widgets/server_unreachable_notice.h"

#include "test_support.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using quiz_testing::ScriptedQuizBackend;
using testing_support::FakeHttpServer;
using testing_support::pump;
using testing_support::runTask;
using testing_support::saveScreenshot;
using testing_support::waitUntil;
using AnswerState = QuizScreen::AnswerState;
using View = QuizScreen::View;

namespace {

constexpr auto kMember = "M-1001";

QuizScreen::Shuffle fixedOrder(QList<int> order) {
    return [order](QList<int> &positions) {
        if (order.size() == positions.size())
            positions = order;
    };
}

QuizScreen::Shuffle unchanged() {
    return [](QList<int> &) {
    };
}

Question question(QStringList options, int correct, std::optional<QStringList> english = std::nullopt) {
    Question q;
    q.id = QStringLiteral("q1");
    q.question = QStringLiteral("Pytanie");
    q.options = std::move(options);
    q.correctIndex = correct;
    q.optionsEn = std::move(english);
    return q;
}

// The marks that four tiles should show: 'c' at the correct option, 'w' at a wrong choice, else 'o'.
QString expectedMarks(int correct, int wrong = -1) {
    QString out(4, u'o');
    if (wrong >= 0)
        out[wrong] = u'w';
    out[correct] = u'c';
    return out;
}

// The marks the tiles show, by display position: 'o' open or plain, 'c' correct, 'w' wrong.
QString marks(const QuizScreen *screen) {
    QString out;
    for (QWidget *tile : screen->optionTiles()) {
        const int mark = tile->property("mark").toInt();
        out += mark == 2 ? u'c' : mark == 3 ? u'w' : u'o';
    }
    return out;
}

class QuizSession : public ::testing::Test {
protected:
    void SetUp() override {
        backend.serveAsTheBackEnd(server);
        screens.auth.memberId = QString::fromLatin1(kMember);
        screens.open(QLocale(QLocale::English));
        root = screens.window.get();
        navigator = screens.navigator;
    }
    void TearDown() override {
        screens.close();
        supabase::SupabaseClient::dispose();
    }

    QuizScreen *open(const QString &category, QuizScreen::Shuffle shuffle = unchanged()) {
        auto *screen = new QuizScreen(category, QuizScreen::Options{std::move(shuffle), true});
        navigator->push(screen, "/quiz");
        EXPECT_TRUE(waitUntil([screen] { return screen->view() != View::Loading; }));
        pump(10);
        return screen;
    }

    void ticks(QuizScreen *screen, int count) {
        for (int i = 0; i < count; ++i)
            screen->tick();
        pump(0);
    }

    void answer(QuizScreen *screen, int position) {
        const auto before = backend.writes().size();
        runTask(screen->answerQuestion(position));
        EXPECT_TRUE(waitUntil([&] { return backend.writes().size() > before || backend.refuseWrites; }));
        pump(10);
    }

    // Where the back end's correct option of a session question is shown.
    int correctShown(const QuizScreen *screen, int index) const {
        const auto &q = screen->questions().at(index);
        return int(q.positions.indexOf(backend.correctIndexOf(q.question.id.value_or(QString()))));
    }

    static QDialog *dialog(const QString &name) { return quiz_testing::ScreenRoot::visibleDialog(name); }

    QuizScreen *top() const { return qobject_cast<QuizScreen *>(navigator->currentRoute()->page.data()); }

    testing_support::TemporaryPreferences prefs;
    FakeHttpServer server;
    ScriptedQuizBackend backend;
    quiz_testing::ScreenRoot screens;
    AuthProvider &auth = screens.auth;
    QWidget *root = nullptr;
    Navigator *navigator = nullptr;
};

} // namespace

// --- The shuffle -------------------------------------------------------------------------------

TEST(QuizShuffle, OptionsFollowTheShuffledPositionsAndTheCorrectOneIsFoundByItsText) {
    const QStringList abcd{"A", "B", "C", "D"};
    struct Case {
        const char *name;
        Question question;
        QList<int> order;
        QStringList options;
        std::optional<QStringList> english;
        int correct;
    };
    const Case cases[] = {
        {"both languages",
         question(abcd, 2, QStringList{"a", "b", "c", "d"}),
         {3, 0, 2, 1},
         {"D", "A", "C", "B"},
         QStringList{"d", "a", "c", "b"},
         2},
        {"English of the wrong length dropped",
         question(abcd, 2, QStringList{"a", "b", "c"}),
         {3, 0, 2, 1},
         {"D", "A", "C", "B"},
         std::nullopt,
         2},
        {"no English", question(abcd, 0), {1, 2, 3, 0}, {"B", "C", "D", "A"}, std::nullopt, 3},
        {"equal texts: the first of them", question({"X", "Y", "X"}, 2), {0, 1, 2}, {"X", "Y", "X"}, std::nullopt, 0},
    };
    for (const Case &c : cases) {
        const auto shuffled = QuizScreen::_shuffleQuestionOptions(c.question, fixedOrder(c.order));
        ASSERT_TRUE(shuffled.has_value()) << c.name;
        EXPECT_EQ(shuffled->question.options, c.options) << c.name;
        EXPECT_EQ(shuffled->question.optionsEn, c.english) << c.name;
        EXPECT_EQ(shuffled->question.correctIndex, c.correct) << c.name;
        EXPECT_EQ(shuffled->positions, c.order) << c.name;
        EXPECT_EQ(shuffled->question.id, c.question.id) << c.name;
    }
    EXPECT_FALSE(QuizScreen::_shuffleQuestionOptions(question(abcd, 4), unchanged()).has_value());
}

TEST_F(QuizSession, TheStoredIndexIsThePlaceInTheStoredOrderAndEnglishFallsBackToPolishOptions) {
    backend.questions.append(QJsonObject{{"id", "x1"},
                                         {"category", "podstawy"},
                                         {"question", "Pytanie?"},
                                         {"question_en", "Question?"},
                                         {"options", QJsonArray{"A", "B", "C", "D"}},
                                         {"options_en", QJsonArray{"a", "b", "c"}},
                                         {"correct_index", 2}});
    QuizScreen *screen = open("podstawy", fixedOrder({3, 0, 2, 1}));
    ASSERT_EQ(screen->view(), View::Question);
    EXPECT_EQ(screen->findChild<QLabel *>("question_text")->text(), "Question?");
    QStringList shown;
    for (QWidget *tile : screen->optionTiles())
        shown.append(tile->findChild<QLabel *>("option_text")->text());
    EXPECT_EQ(shown, QStringList({"D", "A", "C", "B"}));

    answer(screen, 0); // D
    ASSERT_EQ(backend.writes().size(), 1);
    const QJsonObject row = backend.writes().first();
    EXPECT_EQ(row.value("selected_index"), QJsonValue(3));
    EXPECT_EQ(row.value("correct"), QJsonValue(false));
    EXPECT_EQ(row.value("member_id"), QJsonValue(kMember));
    EXPECT_EQ(row.value("user_id"), QJsonValue(kMember)) << "no session: the member id stands in";
    EXPECT_EQ(marks(screen), "woco");
}

// --- The clock ---------------------------------------------------------------------------------

TEST_F(QuizSession, TwentyTicksTimeOutOnceStoringMinusOneAndMarkOnlyTheCorrectOption) {
    backend.addQuestions("podstawy", 2);
    QuizScreen *screen = open("podstawy");
    ASSERT_TRUE(screen->isTicking());
    ticks(screen, 13);
    EXPECT_EQ(screen->timerColour(), OrvantaTheme::deskGreen);
    ticks(screen, 1); // 0.3 of the bar left: the last six seconds are red
    EXPECT_NEAR(screen->timerValue(), 0.3, 1e-9);
    EXPECT_EQ(screen->timerColour(), OrvantaTheme::deskRed);
    ticks(screen, 5);
    EXPECT_EQ(screen->answerState(), AnswerState::None);
    EXPECT_TRUE(backend.writes().isEmpty());

    ticks(screen, 1);
    ASSERT_TRUE(waitUntil([&] { return backend.writes().size() == 1; }));
    ticks(screen, 5);
    pump(50);
    ASSERT_EQ(backend.writes().size(), 1) << "a question times out once";
    const QJsonObject row = backend.writes().first();
    EXPECT_EQ(row.value("selected_index"), QJsonValue(-1));
    EXPECT_EQ(row.value("correct"), QJsonValue(false));
    EXPECT_EQ(row.value("points"), QJsonValue(0));
    EXPECT_EQ(screen->answerState(), AnswerState::Incorrect);
    EXPECT_EQ(screen->selectedPosition(), -1);
    EXPECT_EQ(screen->answeredCount(), 1);
    EXPECT_EQ(screen->score(), 0);
    EXPECT_FALSE(screen->isTicking());
    EXPECT_EQ(marks(screen), expectedMarks(screen->questions().first().question.correctIndex));
    EXPECT_TRUE(screen->mainButton()->hasAction());
}

TEST_F(QuizSession, AnAnswerStopsTheClockAndASecondTapDoesNothing) {
    backend.addQuestions("podstawy", 2);
    QuizScreen *screen = open("podstawy");
    EXPECT_EQ(screen->questions().first().question.correctIndex, Question::unknownCorrectIndex)
        << "the back end tells it with the judgement only";
    const int correct = correctShown(screen, 0);
    const int wrong = (correct + 1) % 4;
    ticks(screen, 5);
    answer(screen, wrong);
    EXPECT_FALSE(screen->isTicking());
    const int left = screen->timeLeft();
    const double bar = screen->timerValue();
    ticks(screen, 30);
    EXPECT_EQ(screen->timeLeft(), left);
    EXPECT_DOUBLE_EQ(screen->timerValue(), bar) << "the bar keeps where the countdown stopped";

    runTask(screen->answerQuestion(correct));
    pump(50);
    EXPECT_EQ(backend.writes().size(), 1);
    EXPECT_EQ(screen->selectedPosition(), wrong);
    EXPECT_EQ(screen->answerState(), AnswerState::Incorrect);
    EXPECT_EQ(marks(screen), expectedMarks(correct, wrong));
    EXPECT_EQ(screen->score(), 0);
}

TEST_F(QuizSession, BackOntoAnUnansweredQuestionGivesTwentySecondsAndOntoAnAnsweredOneNoCountdown) {
    backend.addQuestions("techniczna", 3);
    QuizProgressService::saveCurrentQuestionIndex("techniczna", 1);
    QuizScreen *screen = open("techniczna");
    ASSERT_EQ(screen->currentIndex(), 1);
    ticks(screen, 5);

    screen->_onPrev(); // nothing recorded for question 1
    EXPECT_EQ(screen->currentIndex(), 0);
    EXPECT_EQ(screen->timeLeft(), 20);
    EXPECT_TRUE(screen->isTicking());
    EXPECT_DOUBLE_EQ(screen->timerValue(), 1.0);
    EXPECT_TRUE(backend.writes().isEmpty());
    EXPECT_EQ(QuizProgressService::getCurrentQuestionIndex("techniczna"), 0);

    const int correct = correctShown(screen, 0);
    answer(screen, correct);
    screen->_onNext();
    EXPECT_EQ(screen->currentIndex(), 1);
    EXPECT_EQ(screen->answerState(), AnswerState::None);
    EXPECT_EQ(screen->timeLeft(), 20);
    EXPECT_TRUE(screen->isTicking());

    screen->_onPrev();
    EXPECT_EQ(screen->currentIndex(), 0);
    EXPECT_FALSE(screen->isTicking());
    EXPECT_EQ(screen->answerState(), AnswerState::Correct);
    EXPECT_EQ(marks(screen), expectedMarks(correct));
    ticks(screen, 25);
    EXPECT_EQ(backend.writes().size(), 1);
}

// --- Loads -------------------------------------------------------------------------------------

TEST_F(QuizSession, WhatALoadDecides) {
    struct Case {
        const char *name;
        int questions;
        int answered;
        std::optional<int> saved;
        View view;
        int start;
    };
    const Case cases[] = {
        {"every question answered: completion at once", 3, 3, std::nullopt, View::Completed, 0},
        {"no question in the category, answers stored", 0, 2, std::nullopt, View::NoQuestions, 0},
        {"nothing answered, nothing stored", 0, 0, std::nullopt, View::NoQuestions, 0},
        {"a saved position past the questions", 3, 0, 3, View::Question, 0},
        {"a saved position within them", 3, 0, 2, View::Question, 2},
        {"a saved position among the unanswered", 4, 2, 1, View::Question, 1},
    };
    int n = 0;
    for (const Case &c : cases) {
        const QString category = QStringLiteral("cat%1").arg(n++);
        const QStringList ids = backend.addQuestions(category, std::max(c.questions, c.answered));
        for (int i = 0; i < c.answered; ++i)
            backend.storeAnswer(kMember, ids[i], category, 0, true, i);
        for (int i = 0; i < c.answered && c.questions == 0; ++i)
            backend.removeQuestion(ids[i]);
        if (c.saved)
            QuizProgressService::saveCurrentQuestionIndex(category, *c.saved);
        QuizScreen *screen = open(category);
        EXPECT_EQ(screen->view(), c.view) << c.name;
        EXPECT_EQ(screen->currentIndex(), c.start) << c.name;
        EXPECT_EQ(screen->isTicking(), c.view == View::Question) << c.name;
        if (c.view == View::NoQuestions) {
            EXPECT_EQ(screen->findChild<QLabel *>("no_questions")->text(), "No questions") << c.name;
        }
        navigator->pop();
        pump(10);
    }
}

// Questions that cannot be read are no empty category: the page says the server cannot be reached.
TEST_F(QuizSession, QuestionsThatCannotBeReadAreToldApartFromNoQuestions) {
    backend.addQuestions("psychologia", 3);
    backend.refuseQuestionReads = true;
    QuizScreen *screen = open("psychologia");
    EXPECT_EQ(screen->view(), View::NoQuestions);
    EXPECT_TRUE(screen->loadFailed());
    EXPECT_FALSE(screen->isTicking());
    const QLabel *text = screen->findChild<QLabel *>("no_questions");
    EXPECT_NE(text->text(), "No questions");
    EXPECT_EQ(text->text(), ServerUnreachableNotice::message(false));
    saveScreenshot(root, QStringLiteral("quiz_questions_unread"));
}

TEST_F(QuizSession, TheScoreStartsFromStoredResultsAndTheResultsDialogIgnoresOutsideClicks) {
    const QStringList ids = backend.addQuestions("fundamentalna", 25);
    for (int i = 0; i < 22; ++i)
        backend.storeAnswer(kMember, ids[i], "fundamentalna", 0, i < 15, i);
    QuizScreen *screen = open("fundamentalna");
    ASSERT_EQ(screen->questions().size(), 3);
    EXPECT_EQ(screen->score(), 15);
    EXPECT_EQ(screen->answeredCount(), 22);
    for (int i = 0; i < 3; ++i) {
        answer(screen, correctShown(screen, screen->currentIndex()));
        if (i < 2)
            screen->_onNext();
    }
    EXPECT_EQ(screen->findChild<QWidget *>("quiz_counter")->property("text").toString(), "3/3");
    EXPECT_EQ(screen->mainButton()->text(), "See result");
    screen->mainButton()->click();
    QDialog *results = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (results = dialog("quiz_results_dialog")) != nullptr; }));
    EXPECT_EQ(results->findChild<QLabel *>("dialog_message")->text(), "Your score: 18/25 (72.0%)");

    QTest::mouseClick(results, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::keyClick(results, Qt::Key_Escape);
    pump(20);
    EXPECT_TRUE(results->isVisible());
    EXPECT_EQ(top(), screen);
    results->findChild<QPushButton *>("dialog_text_button")->click();
    ASSERT_TRUE(waitUntil([&] { return navigator->depth() == 1; }));
    EXPECT_EQ(QuizProgressService::getCurrentQuestionIndex("fundamentalna"), 2) << "this path keeps the position";
}

TEST_F(QuizSession, TheCompletionPageKeepsTheSessionsScoreWhenTheStoredAnswersCannotBeRead) {
    const QStringList ids = backend.addQuestions("techniczna", 5);
    for (int i = 0; i < 3; ++i)
        backend.storeAnswer(kMember, ids[i], "techniczna", 0, i < 2, i);
    QuizScreen *screen = open("techniczna");
    ASSERT_EQ(screen->questions().size(), 2);
    for (int i = 0; i < 2; ++i) {
        answer(screen, correctShown(screen, screen->currentIndex()));
        if (i < 1)
            screen->_onNext();
    }
    // The back end's own figures are read again for the completion page; that read fails.
    backend.refuseResultReads = true;
    testing_support::LogCapture log;
    screen->_onNext();
    ASSERT_EQ(screen->view(), View::Completed);
    const QLabel *score = screen->findChild<QLabel *>("final_score");
    ASSERT_NE(score, nullptr);
    ASSERT_TRUE(waitUntil([&] { return log.contains("Final results not read") || score->text() != "4 / 5"; }));
    // Not "0 / 0", as if nothing had ever been answered: the session's own count stands.
    EXPECT_EQ(score->text(), "4 / 5");
    saveScreenshot(root, QStringLiteral("quiz_completion_answers_unread"));
}

// --- The bottom bar ----------------------------------------------------------------------------

TEST_F(QuizSession, TheBottomBarByPositionAnswerAndLastQuestion) {
    struct Case {
        int position;
        bool answered;
        bool backEnabled;
        const char *label;
        bool mainEnabled;
    };
    const Case cases[] = {
        {0, false, false, "Answer", false}, {0, true, false, "Next", true},    {1, false, true, "Answer", false},
        {1, true, true, "Next", true},      {2, false, true, "Answer", false}, {2, true, true, "See result", true},
    };
    backend.addQuestions("ogolny", 3);
    for (const Case &c : cases) {
        QuizProgressService::saveCurrentQuestionIndex("ogolny", c.position);
        backend.results.clear();
        QuizScreen *screen = open("ogolny");
        ASSERT_EQ(screen->currentIndex(), c.position);
        if (c.answered)
            answer(screen, 0);
        const auto label = QString::fromLatin1(c.label);
        EXPECT_EQ(screen->backButton()->hasAction(), c.backEnabled) << c.position << c.answered;
        EXPECT_EQ(screen->backButton()->text(), "Back");
        EXPECT_EQ(screen->mainButton()->text(), label) << c.position << c.answered;
        EXPECT_EQ(screen->mainButton()->hasAction(), c.mainEnabled) << c.position << c.answered;
        EXPECT_EQ(screen->findChild<QLabel *>("quiz_counter")->text(), QStringLiteral("%1/3").arg(c.position + 1));
        navigator->pop();
        pump(10);
    }
}

// --- Failures and the reset --------------------------------------------------------------------

TEST_F(QuizSession, ARefusedAnswerLeavesTheQuestionOpenAndSaysTheAnswerWasNotSaved) {
    const QStringList ids = backend.addQuestions("podstawy", 2);
    QuizProgressService::saveCurrentQuestionIndex("podstawy", 1);
    backend.refuseWrites = true;
    QuizScreen *screen = open("podstawy");
    const int correct = correctShown(screen, 1);
    const int score = screen->score();
    const int answered = screen->answeredCount();
    ticks(screen, 5);
    runTask(screen->answerQuestion(correct));
    // Unjudged, nothing is marked: the member answers again, with a full countdown.
    EXPECT_EQ(screen->answerState(), AnswerState::None);
    EXPECT_EQ(marks(screen), "oooo");
    EXPECT_EQ(screen->timeLeft(), QuizScreen::secondsPerQuestion);
    EXPECT_TRUE(screen->isTicking());
    EXPECT_EQ(screen->score(), score) << "the unsaved answer is not counted";
    EXPECT_EQ(screen->answeredCount(), answered);
    ASSERT_NE(SnackBar::current(root), nullptr);
    EXPECT_EQ(SnackBar::current(root)->text(), "Your answer was not saved");
    EXPECT_EQ(SnackBar::current(root)->background(), SnackBar::errorRed);
    // The steps after the write are skipped: nothing of the answer is kept on the device.
    EXPECT_EQ(QuizProgressService::getCurrentQuestionIndex("podstawy"), 1);
    EXPECT_TRUE(backend.results.isEmpty());

    backend.refuseWrites = false;
    answer(screen, correct);
    EXPECT_EQ(screen->answerState(), AnswerState::Correct);
    EXPECT_EQ(marks(screen), expectedMarks(correct));
    EXPECT_EQ(screen->score(), score + 1);
}

TEST_F(QuizSession, TheResetConfirmationClosesOnAnOutsideClickAndWithoutAMemberNothingIsCalled) {
    const QStringList ids = backend.addQuestions("podstawy", 2);
    for (int i = 0; i < 2; ++i)
        backend.storeAnswer(kMember, ids[i], "podstawy", 0, i == 0, i);
    QuizScreen *screen = open("podstawy");
    ASSERT_EQ(screen->view(), View::Completed);
    ASSERT_TRUE(waitUntil([&] { return screen->findChild<QLabel *>("final_score")->text() == "1 / 2"; }));
    EXPECT_EQ(screen->findChild<QLabel *>("final_accuracy")->text(), "50.0% accuracy");

    screen->findChild<SegmentedPillButton *>("completion_reset")->click();
    QDialog *confirm = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (confirm = dialog("quiz_reset_dialog")) != nullptr; }));
    EXPECT_EQ(confirm->findChild<QLabel *>("dialog_message")->text(),
              "Are you sure you want to reset the quiz \"Quiz - Basics\"?\n\nAll your points from this quiz will be "
              "deleted, which may change your position in the community ranking.");
    QTest::mouseClick(confirm, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(waitUntil([&] { return dialog("quiz_reset_dialog") == nullptr; }));
    EXPECT_EQ(top(), screen);
    EXPECT_EQ(backend.resetCalls(), 0);

    auth.memberId.reset();
    runTask(screen->_resetQuiz());
    ASSERT_NE(SnackBar::current(root), nullptr);
    EXPECT_EQ(SnackBar::current(root)->text(), "You must be logged in to reset the quiz");
    EXPECT_EQ(SnackBar::current(root)->background(), SnackBar::errorRed);
    EXPECT_EQ(backend.resetCalls(), 0);
    EXPECT_EQ(top(), screen);
    EXPECT_EQ(screen->view(), View::Completed);
}

TEST_F(QuizSession, ARefusedResetClosesTheScreenAndShowsTheErrorOnTheScreenBelow) {
    root->setLocale(QLocale(QLocale::Polish));
    const QStringList ids = backend.addQuestions("podstawy", 1);
    backend.storeAnswer(kMember, ids[0], "podstawy", 0, true, 0);
    QuizProgressService::saveCurrentQuestionIndex("podstawy", 0);
    backend.resetAnswer = QJsonObject{{"success", false}, {"error", "forbidden"}};
    QuizScreen *screen = open("podstawy");
    ASSERT_EQ(screen->view(), View::Completed);
    QPointer<QuizScreen> guard(screen);
    runTask(screen->_resetQuiz());
    EXPECT_EQ(navigator->depth(), 1) << "the quiz screen closed first";
    pump(20);
    EXPECT_TRUE(guard.isNull());
    EXPECT_EQ(dialog("quiz_reset_progress"), nullptr);
    ASSERT_NE(SnackBar::current(navigator), nullptr);
    EXPECT_EQ(SnackBar::current(navigator)->text(),
              "Błąd podczas resetowania quizu: Exception: Reset failed: forbidden");
    EXPECT_EQ(QuizProgressService::getCurrentQuestionIndex("podstawy"), 0) << "kept when the back end refused";
    EXPECT_EQ(backend.results.size(), 1);

    backend.resetAnswer = QJsonValue();
    navigator->push(new QuizScreen("podstawy", QuizScreen::Options{unchanged(), true}), "/quiz");
    ASSERT_TRUE(waitUntil([&] { return top() && top()->view() == View::Completed; }));
    runTask(top()->_resetQuiz());
    pump(20);
    EXPECT_EQ(SnackBar::current(navigator)->text(),
              "Błąd podczas resetowania quizu: Exception: RPC function returned null");
}

TEST_F(QuizSession, ASuccessfulResetReplacesTheStackWithTheEducationViewAndClearsTheProgress) {
    const QStringList ids = backend.addQuestions("techniczna", 2);
    for (const QString &id : ids)
        backend.storeAnswer(kMember, id, "techniczna", 0, true, 0);
    QuizProgressService::saveCurrentQuestionIndex("techniczna", 1);
    QuizProgressService::markQuestionAsAnswered("techniczna", ids[0]);
    navigator->push(new QLabel("another page"), "/other");
    QuizScreen *screen = open("techniczna");
    ASSERT_EQ(screen->view(), View::Completed);

    runTask(screen->_resetQuiz());
    ASSERT_EQ(navigator->depth(), 1) << "no route is kept below the main screen";
    auto *main = qobject_cast<MainNavigationScreen *>(navigator->currentRoute()->page.data());
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(navigator->currentRoute()->name, "/main");
    EXPECT_EQ(main->shell()->selectedIndex(), QuizScreen::educationViewIndex);
    EXPECT_FALSE(QuizProgressService::getCurrentQuestionIndex("techniczna").has_value());
    EXPECT_FALSE(Preferences::instance().contains(QuizProgressService::_answeredQuestionsKey("techniczna")));
    EXPECT_TRUE(backend.results.isEmpty());
    const QJsonObject args = QJsonDocument::fromJson(backend.requestLog.last().body).object();
    EXPECT_EQ(args, QJsonObject({{"p_member_id", kMember}, {"p_category", "techniczna"}}));
    ASSERT_NE(SnackBar::current(navigator), nullptr);
    EXPECT_EQ(SnackBar::current(navigator)->text(), "Quiz has been reset");
    EXPECT_EQ(SnackBar::current(navigator)->background(), OrvantaTheme::primary);
    EXPECT_EQ(dialog("quiz_reset_progress"), nullptr);
}
