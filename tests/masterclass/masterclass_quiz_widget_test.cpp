// The lesson quiz: scores and verdicts, one report per run and again after a restart, the check
// button without a choice, and English options under the same correct index.

#include "features/masterclass/widgets/masterclass_quiz_widget.h"

#include "test_support.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using testing_support::pump;
using testing_support::saveScreenshot;

namespace {

// `count` questions whose right answer is option 1 ("B").
LessonQuiz quizOf(int count, int passingScore) {
    LessonQuiz quiz{.id = "q",
                    .title = "Quiz: podstawy wykresu",
                    .titleEn = "Quiz: chart basics",
                    .passingScore = passingScore,
                    .required = true};
    for (int i = 0; i < count; ++i)
        quiz.questions.append(QuizQuestion{
            .id = QStringLiteral("q%1").arg(i),
            .question = QStringLiteral("Pytanie numer %1?").arg(i + 1),
            .questionEn = QStringLiteral("Question number %1?").arg(i + 1),
            .answers = {"Tak", "Nie", "Może"},
            .answersEn = {"Yes", "No", "Maybe"},
            .correctAnswerIndex = 1,
            .explanation = "Bo tak.",
            .explanationEn = "Because.",
        });
    return quiz;
}

struct Report {
    int score;
    bool passed;
    bool resultShown;
};

class QuizRun : public ::testing::Test {
protected:
    void make(int count, int passingScore, QLocale locale = QLocale(QLocale::Polish, QLocale::Poland)) {
        host = std::make_unique<QWidget>();
        host->setLocale(locale);
        host->resize(720, 900);
        quiz = new MasterclassQuizWidget(
            quizOf(count, passingScore), QColor(0x00, 0xD4, 0x6E),
            [this](int score, bool passed) {
                reports.append({score, passed, quiz->isShowingResult()});
            },
            [this] { ++backs; }, host.get());
        host->setLayout(new QVBoxLayout);
        host->layout()->addWidget(quiz);
        host->show();
    }
    // Answers every question, the first `correct` of them rightly.
    void answer(int correct) {
        int i = 0;
        while (!quiz->isShowingResult()) {
            quiz->selectOption(i < correct ? 1 : 0);
            quiz->_confirmAnswer();
            quiz->_nextQuestion();
            ++i;
        }
    }
    QPushButton *action() const { return quiz->findChild<QPushButton *>("quiz_action"); }
    QString text(const char *name) const {
        auto *label = quiz->findChild<QLabel *>(name);
        return label ? label->text() : QString();
    }

    std::unique_ptr<QWidget> host;
    MasterclassQuizWidget *quiz = nullptr;
    QList<Report> reports;
    int backs = 0;
};

} // namespace

TEST(QuizScore, RoundsHalvesAwayFromZeroAndNeedsQuestions) {
    const int expected[] = {0, 17, 33, 50, 67, 83, 100};
    for (int correct = 0; correct <= 6; ++correct)
        EXPECT_EQ(MasterclassQuizWidget::scoreOf(correct, 6), expected[correct]) << correct;
    EXPECT_EQ(MasterclassQuizWidget::scoreOf(1, 8), 13); // 12.5
    EXPECT_EQ(MasterclassQuizWidget::scoreOf(0, 0), 0);
    EXPECT_TRUE(MasterclassQuizWidget::passes(70, 70, 10));
    EXPECT_FALSE(MasterclassQuizWidget::passes(69, 70, 10));
    EXPECT_FALSE(MasterclassQuizWidget::passes(0, 0, 0));
}

TEST_F(QuizRun, SixQuestionsPassFromFiveCorrectAtSeventyAndEighty) {
    struct Case {
        int correct, passingScore, score;
        bool passed;
    };
    for (const Case c : {Case{5, 70, 83, true}, Case{5, 80, 83, true}, Case{4, 70, 67, false}, Case{4, 80, 67, false},
                         Case{6, 80, 100, true}, Case{0, 70, 0, false}}) {
        reports.clear();
        make(6, c.passingScore);
        answer(c.correct);
        ASSERT_EQ(reports.size(), 1);
        EXPECT_EQ(reports.at(0).score, c.score) << c.correct << " at " << c.passingScore;
        EXPECT_EQ(reports.at(0).passed, c.passed) << c.correct << " at " << c.passingScore;
        EXPECT_EQ(quiz->correctCount(), c.correct);
    }
}

TEST_F(QuizRun, ATieWithThePassMarkPasses) {
    make(10, 70);
    answer(7);
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports.at(0).score, 70);
    EXPECT_TRUE(reports.at(0).passed);
    EXPECT_TRUE(text("quiz_result_heading").startsWith(QStringLiteral("Gratulacje!")));
    EXPECT_FALSE(quiz->findChild<QPushButton *>("quiz_restart"));
}

TEST_F(QuizRun, OneReportPerRunAfterTheResultShowsAndAgainAfterARestart) {
    make(2, 100);
    answer(1);
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports.at(0).resultShown);
    EXPECT_FALSE(reports.at(0).passed);
    EXPECT_EQ(text("quiz_result_score"), QStringLiteral("50%"));
    EXPECT_EQ(text("quiz_result_count"), QStringLiteral("1 z 2 poprawnych odpowiedzi"));
    saveScreenshot(host.get(), "masterclass_quiz_failed");
    // Further presses of a finished run report nothing.
    quiz->_nextQuestion();
    EXPECT_EQ(reports.size(), 1);

    QTest::mouseClick(quiz->findChild<QPushButton *>("quiz_back_to_lesson"), Qt::LeftButton);
    EXPECT_EQ(backs, 1);
    QTest::mouseClick(quiz->findChild<QPushButton *>("quiz_restart"), Qt::LeftButton);
    pump();
    EXPECT_FALSE(quiz->isShowingResult());
    EXPECT_EQ(quiz->currentIndex(), 0);
    EXPECT_EQ(quiz->correctCount(), 0);
    answer(2);
    ASSERT_EQ(reports.size(), 2);
    EXPECT_EQ(reports.at(1).score, 100);
    EXPECT_TRUE(reports.at(1).passed);
}

TEST_F(QuizRun, TheCheckButtonWaitsForAChoiceAndOnlyTheLastChoiceCounts) {
    make(2, 50);
    EXPECT_EQ(action()->text(), QStringLiteral("Sprawdź odpowiedź"));
    EXPECT_FALSE(action()->isEnabled());
    quiz->_confirmAnswer();
    EXPECT_FALSE(quiz->isAnswered());
    EXPECT_EQ(text("quiz_progress_percent"), QStringLiteral("50%"));

    QTest::mouseClick(quiz->findChild<QWidget *>("quiz_option_1"), Qt::LeftButton);
    QTest::mouseClick(quiz->findChild<QWidget *>("quiz_option_0"), Qt::LeftButton);
    EXPECT_EQ(quiz->selectedOption(), 0);
    EXPECT_TRUE(action()->isEnabled());
    QTest::mouseClick(action(), Qt::LeftButton);
    EXPECT_TRUE(quiz->isAnswered());
    EXPECT_EQ(quiz->correctCount(), 0);
    EXPECT_EQ(text("quiz_explanation_heading"), QStringLiteral("Wyjaśnienie"));
    // Once answered, options stay as they are.
    QTest::mouseClick(quiz->findChild<QWidget *>("quiz_option_1"), Qt::LeftButton);
    EXPECT_EQ(quiz->selectedOption(), 0);
    EXPECT_EQ(action()->text(), QStringLiteral("Następne pytanie"));
    pump(260);
    saveScreenshot(host.get(), "masterclass_quiz_wrong_answer");

    QTest::mouseClick(action(), Qt::LeftButton);
    pump();
    EXPECT_EQ(text("quiz_progress_label"), QStringLiteral("Pytanie 2 / 2"));
    EXPECT_EQ(text("quiz_progress_percent"), QStringLiteral("100%"));
    quiz->selectOption(1);
    quiz->_confirmAnswer();
    EXPECT_EQ(text("quiz_explanation_heading"), QStringLiteral("Świetnie! 🎉"));
    EXPECT_EQ(action()->text(), QStringLiteral("Zobacz wynik"));
}

TEST_F(QuizRun, EnglishShowsTheEnglishFieldsUnderTheSameCorrectIndex) {
    make(1, 100, QLocale(QLocale::English, QLocale::UnitedKingdom));
    EXPECT_EQ(text("quiz_question"), QStringLiteral("Question number 1?"));
    EXPECT_EQ(quiz->findChild<QWidget *>("quiz_option_1")->findChild<QLabel *>("option_text")->text(),
              QStringLiteral("No"));
    EXPECT_EQ(text("quiz_progress_percent"), QStringLiteral("100%"));
    quiz->selectOption(1);
    quiz->_confirmAnswer();
    EXPECT_EQ(text("quiz_explanation_text"), QStringLiteral("Because."));
    EXPECT_EQ(action()->text(), QStringLiteral("See result"));
    quiz->_nextQuestion();
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports.at(0).passed);
    EXPECT_EQ(text("quiz_result_count"), QStringLiteral("1 of 1 correct answers"));
    saveScreenshot(host.get(), "masterclass_quiz_passed_en");
}

TEST_F(QuizRun, AQuizWithoutQuestionsScoresZeroAndFails) {
    make(0, 0);
    ASSERT_TRUE(action()->isEnabled());
    QTest::mouseClick(action(), Qt::LeftButton);
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports.at(0).score, 0);
    EXPECT_FALSE(reports.at(0).passed);
}

TEST_F(QuizRun, TheQuizShowsItsTitleInTheAppsLanguage) {
    make(2, 50);
    EXPECT_EQ(text("quiz_title"), QStringLiteral("Quiz: podstawy wykresu"));
    quiz->selectOption(1);
    quiz->_confirmAnswer();
    quiz->_nextQuestion();
    EXPECT_EQ(text("quiz_title"), QStringLiteral("Quiz: podstawy wykresu")) << "on every question";
    make(1, 100, QLocale(QLocale::English, QLocale::UnitedKingdom));
    EXPECT_EQ(text("quiz_title"), QStringLiteral("Quiz: chart basics"));
    saveScreenshot(host.get(), "masterclass_quiz_title_en");
}
