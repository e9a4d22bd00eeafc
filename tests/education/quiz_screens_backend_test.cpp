// The quiz and its answers review end to end against the local back end, with questions like the
// demo seed's: a member answers, closes, resumes, finishes, reviews and resets, and every step is
// also a screenshot in English and in Polish.

#include "quiz_live.h"
#include "quiz_screen_root.h"

#include "desktop/shell/desktop_shell.h"
#include "navigation/push_navigation.h"
#include "providers/auth_provider.h"
#include "providers/timezone_provider.h"
#include "screens/main_navigation_screen.h"
#include "screens/quiz_answers_review_screen.h"
#include "screens/quiz_screen.h"
#include "services/quiz_progress_service.h"
#include "services/signals_service.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "toolkit/provider.h"
#include "ui/orvanta_theme.h"
#include "widgets/edu_shared_widgets.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

using testing_support::pump;
using testing_support::runTask;
using testing_support::waitUntil;
using View = QuizScreen::View;

namespace {

// Three questions of the demo seed's kind, each with both languages and explanations.
QJsonArray seedLikeQuestions(const QString &prefix) {
    return QJsonArray{
        QJsonObject{{"id", QString(prefix + "_01")},
                    {"category", "podstawy"},
                    {"question", "Co oznacza skrót CFD?"},
                    {"options", QJsonArray{"Certyfikat funduszu depozytowego", "Kontrakt na różnicę cen",
                                           "Kontrakt futures z dostawą", "Centralny fundusz dewizowy"}},
                    {"correct_index", 1},
                    {"explanation", "CFD to kontrakt, w którym rozliczasz różnicę między ceną otwarcia a zamknięcia, "
                                    "bez posiadania instrumentu bazowego."},
                    {"question_en", "What does CFD stand for?"},
                    {"options_en", QJsonArray{"Certificate of a deposit fund", "Contract for difference",
                                              "Deliverable futures contract", "Central foreign-exchange fund"}},
                    {"explanation_en", "A CFD settles the difference between the opening and closing price; you "
                                       "never own the underlying instrument."}},
        QJsonObject{
            {"id", QString(prefix + "_02")},
            {"category", "podstawy"},
            {"question", "Czym jest spread?"},
            {"options", QJsonArray{"Różnicą między ceną kupna (ask) a ceną sprzedaży (bid)",
                                   "Opłatą za przetrzymanie pozycji przez noc", "Maksymalną dźwignią rachunku",
                                   "Zyskiem z zamkniętej pozycji"}},
            {"correct_index", 0},
            {"explanation", "Spread to koszt wejścia w rynek: kupujesz po cenie ask, sprzedajesz po cenie bid."},
            {"question_en", "What is the spread?"},
            {"options_en", QJsonArray{"The difference between the buy (ask) and sell (bid) price",
                                      "A fee for holding a position overnight", "The account's maximum leverage",
                                      "The profit of a closed position"}},
            {"explanation_en", "The spread is the cost of entering the market: you buy at the ask and sell at "
                               "the bid."}},
        QJsonObject{{"id", QString(prefix + "_03")},
                    {"category", "podstawy"},
                    {"question", "Kiedy zarabia pozycja długa (long)?"},
                    {"options", QJsonArray{"Gdy cena spada", "Gdy rynek jest zamknięty", "Gdy cena rośnie",
                                           "Tylko gdy trwa dłużej niż tydzień"}},
                    {"correct_index", 2},
                    {"explanation", "Pozycja długa to kupno: zyskuje, gdy cena instrumentu rośnie."},
                    {"question_en", "When does a long position make money?"},
                    {"options_en", QJsonArray{"When the price falls", "When the market is closed",
                                              "When the price rises", "Only when it is held for over a week"}},
                    {"explanation_en", "A long position is a purchase: it gains when the instrument's price rises."}},
    };
}

class QuizScreensBackend : public quiz_testing::QuizLive {
protected:
    void SetUp() override {
        QuizLive::SetUp();
        if (IsSkipped())
            return;
        supabase::ClientOptions options;
        options.persistSession = false;
        runTask(supabase::SupabaseClient::initialize(env.url, env.anonKey, options));
    }
    void TearDown() override {
        screens.close();
        if (!prefix.isEmpty())
            runTask(service->from("questions").remove().like("id", prefix + "%").execute());
        if (supabase::SupabaseClient::isInitialized())
            supabase::SupabaseClient::dispose();
    }

    // The process-wide client signed in as a fresh member.
    void signIn() {
        const QString email = createConfirmedUser(QString::fromLatin1(quiz_testing::kPassword));
        const auto session =
            runTask(supabase::SupabaseClient::instance().auth().signInWithPassword(email, quiz_testing::kPassword));
        userId = session.user ? session.user->id : QString();
        memberId = serviceRows("users_auth", "id", userId).first().value("member_id").toString();
        ASSERT_FALSE(memberId.isEmpty());
        screens.auth.memberId = memberId;
    }

    void buildRoot(const char *language) {
        screens.open(QLocale(QString::fromLatin1(language)));
        root = screens.window.get();
        navigator = screens.navigator;
    }

    QuizScreen *openQuiz() {
        auto *screen = new QuizScreen("podstawy", QuizScreen::Options{[](QList<int> &) {}, true});
        navigator->push(screen, "/quiz");
        EXPECT_TRUE(waitUntil([screen] { return screen->view() != View::Loading; }, 15000));
        pump(30);
        return screen;
    }

    static QDialog *dialog(const QString &name) { return quiz_testing::ScreenRoot::visibleDialog(name); }

    QList<QJsonObject> answers() {
        return runTask(service->from("quiz_results").select().eq("member_id", memberId).order("id").execute()).rows();
    }

    // Where a session question's correct option, which only the back end knows, is shown.
    int shownCorrect(const QuizScreen *screen, int index) {
        const auto &q = screen->questions().at(index);
        const auto row =
            runTask(service->from("questions").select("correct_index").eq("id", *q.question.id).single().execute()).row();
        return int(q.positions.indexOf(row.value_or(QJsonObject()).value("correct_index").toInt(-1)));
    }

    testing_support::TemporaryPreferences prefs;
    quiz_testing::ScreenRoot screens;
    QWidget *root = nullptr;
    Navigator *navigator = nullptr;
    QString prefix;
    QString userId;
    QString memberId;
};

} // namespace

TEST_F(QuizScreensBackend, AMemberAnswersResumesFinishesReviewsAndResetsInBothLanguages) {
    prefix = unique("seedlike");
    runTask(service->from("questions").insert(seedLikeQuestions(prefix)).execute());
    for (const char *language : {"en", "pl"}) {
        const bool english = QString::fromLatin1(language) == "en";
        signIn();
        QuizProgressService::clearProgress("podstawy");
        buildRoot(language);

        // A question open, then answered wrong: its explanation shows, the server scores it.
        QuizScreen *screen = openQuiz();
        ASSERT_EQ(screen->view(), View::Question) << language;
        ASSERT_EQ(screen->questions().size(), 3);
        for (int i = 0; i < 8; ++i)
            screen->tick();
        testing_support::saveScreenshot(root, QStringLiteral("quiz_question_open_") + language);
        EXPECT_EQ(screen->questions().first().question.correctIndex, Question::unknownCorrectIndex);
        const int wrong = (shownCorrect(screen, 0) + 1) % 4;
        const QString firstId = *screen->questions().first().question.id;
        runTask(screen->answerQuestion(wrong));
        ASSERT_NE(screen->explanationBox(), nullptr);
        testing_support::saveScreenshot(root, QStringLiteral("quiz_answered_") + language);
        auto rows = answers();
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0].value("question_id").toString(), firstId);
        EXPECT_EQ(rows[0].value("selected_index"), QJsonValue(wrong));
        EXPECT_EQ(rows[0].value("correct"), QJsonValue(false));
        EXPECT_EQ(rows[0].value("user_id").toString(), userId);

        // Closed by the back arrow and opened again: the answered question is not asked again.
        screen->findChild<QToolButton *>("quiz_back_arrow")->click();
        ASSERT_TRUE(waitUntil([&] { return navigator->depth() == 1; }));
        screen = openQuiz();
        ASSERT_EQ(screen->questions().size(), 2);
        EXPECT_EQ(screen->answeredCount(), 1);
        EXPECT_EQ(screen->score(), 0);
        for (int i = 0; i < 2; ++i) {
            runTask(screen->answerQuestion(shownCorrect(screen, screen->currentIndex())));
            if (i == 0)
                screen->_onNext();
        }
        screen->mainButton()->click();
        QDialog *results = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (results = dialog("quiz_results_dialog")) != nullptr; }));
        EXPECT_EQ(results->findChild<QLabel *>("dialog_message")->text(),
                  english ? "Your score: 2/3 (66.7%)" : "Twój wynik: 2/3 (66.7%)");
        screens.screenshotWithDialog(results, QStringLiteral("quiz_results_dialog_") + language);
        results->findChild<QPushButton *>("dialog_text_button")->click();
        ASSERT_TRUE(waitUntil([&] { return navigator->depth() == 1; }));

        // Everything answered: the completion view at once, with the stored figures.
        screen = openQuiz();
        ASSERT_EQ(screen->view(), View::Completed);
        ASSERT_TRUE(waitUntil([&] { return screen->findChild<QLabel *>("final_score")->text() == "2 / 3"; }));
        EXPECT_EQ(screen->findChild<QLabel *>("final_accuracy")->text(),
                  english ? "66.7% accuracy" : "66.7% skuteczności");
        testing_support::saveScreenshot(root, QStringLiteral("quiz_completion_") + language);

        // The review lists the three answers, the wrong one with both options.
        auto *review = new QuizAnswersReviewScreen;
        navigator->push(review, "/quiz-review");
        ASSERT_TRUE(waitUntil([&] { return !review->isLoading(); }, 15000));
        pump(50);
        ASSERT_EQ(review->items().size(), 3);
        EXPECT_EQ(review->cards().size(), 3);
        EXPECT_FALSE(review->hasMore());
        review->resultChip("bledne")->click();
        ASSERT_TRUE(waitUntil([&] { return !review->isLoading(); }, 15000));
        ASSERT_EQ(review->items().size(), 1);
        EXPECT_EQ(review->items().first().selectedIndex, wrong);
        review->resultChip("bledne")->click();
        ASSERT_TRUE(waitUntil([&] { return !review->isLoading() && review->items().size() == 3; }, 15000));
        pump(50);
        testing_support::saveScreenshot(root, QStringLiteral("quiz_review_") + language);
        navigator->pop();
        pump(20);

        // The reset: its confirmation, then the education view in place of everything.
        screen->findChild<SegmentedPillButton *>("completion_reset")->click();
        QDialog *confirm = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (confirm = dialog("quiz_reset_dialog")) != nullptr; }));
        screens.screenshotWithDialog(confirm, QStringLiteral("quiz_reset_confirmation_") + language);
        confirm->findChild<QPushButton *>("dialog_confirm")->click();
        ASSERT_TRUE(waitUntil(
            [&] { return qobject_cast<MainNavigationScreen *>(navigator->currentRoute()->page.data()); }, 15000));
        EXPECT_EQ(navigator->depth(), 1);
        auto *main = qobject_cast<MainNavigationScreen *>(navigator->currentRoute()->page.data());
        EXPECT_EQ(main->shell()->selectedIndex(), QuizScreen::educationViewIndex);
        ASSERT_NE(SnackBar::current(navigator), nullptr);
        EXPECT_EQ(SnackBar::current(navigator)->text(), english ? "Quiz has been reset" : "Quiz został zresetowany");
        EXPECT_EQ(SnackBar::current(navigator)->background(), OrvantaTheme::primary);
        EXPECT_TRUE(answers().isEmpty());
        EXPECT_FALSE(QuizProgressService::getCurrentQuestionIndex("podstawy").has_value());

        runTask(supabase::SupabaseClient::instance().auth().signOut());
        screens.close();
    }
}
