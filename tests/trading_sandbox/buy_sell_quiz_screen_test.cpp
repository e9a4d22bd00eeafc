#include "screens/trading_sandbox/buy_sell_quiz_screen.h"
#include "services/trading_sandbox/buy_sell_quiz_service.h"
#include "services/trading_sandbox/quiz_random.h"
#include "toolkit/navigator.h"

#include "test_support.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace chart_quiz;
using namespace testing_support;
using Intervals = BuySellQuizScreen::Intervals;

namespace {

constexpr int forever = 600000;

class BuySellQuizScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A support bounce (a buy) from a fixed seed on its instrument: 51 candles, 44 shown before the answer.
        BuySellQuizScreen::setQuestionSourceForTesting([this] {
            return BuySellQuizService::onInstrument(
                BuySellQuizService::generate(BuySellQuizService::Recipe::supportBounce, random), random);
        });
        navigator = std::make_unique<Navigator>();
        navigator->resize(1000, 900);
        navigator->push(new QLabel(QStringLiteral("hub")));
        navigator->QWidget::show();
    }

    void TearDown() override {
        navigator.reset();
        BuySellQuizScreen::setQuestionSourceForTesting({});
        BuySellQuizScreen::setIntervalsForTesting({});
    }

    BuySellQuizScreen *open(Intervals intervals, const char *language = "pl") {
        BuySellQuizScreen::setIntervalsForTesting(intervals);
        navigator->setLocale(QLocale(QString::fromLatin1(language)));
        auto *screen = new BuySellQuizScreen;
        navigator->push(screen);
        pump();
        return screen;
    }

    static void click(QWidget *widget) {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton);
    }

    template <typename T = QWidget> static T *find(const QWidget *screen, const char *name) {
        return screen->findChild<T *>(QString::fromLatin1(name));
    }

    static QString text(const QWidget *screen, const char *name) {
        const QLabel *label = find<QLabel>(screen, name);
        return label ? label->text() : QStringLiteral("<none>");
    }

    // The countdown's timer as the timer itself would fire it.
    static void tick(BuySellQuizScreen *screen, int times = 1) {
        auto *timer = screen->findChild<QTimer *>(QStringLiteral("buysell_countdown_timer"));
        for (int i = 0; i < times; ++i)
            QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection);
    }

    static bool deciding(const BuySellQuizScreen *screen) { return screen->revealComplete() && !screen->answered(); }

    SeededQuizRandom random{85};
    std::unique_ptr<Navigator> navigator;
};

} // namespace

// ---- phases --------------------------------------------------------------------------------------

TEST_F(BuySellQuizScreenTest, TheRevealLeadsToTheDecision) {
    BuySellQuizScreen *screen = open({5, 5, forever});
    ASSERT_TRUE(screen->currentQuiz().has_value());
    const int revealCount = screen->currentQuiz()->revealCount;
    EXPECT_TRUE(screen->isAnimating());
    EXPECT_LT(screen->visibleCandles(), revealCount);
    EXPECT_EQ(text(screen, "buysell_score_text"), QStringLiteral("0 / 0"));
    EXPECT_EQ(find(screen, "buysell_accuracy"), nullptr);
    EXPECT_EQ(text(screen, "buysell_analysing"), QStringLiteral("Analizuję wykres..."));

    ASSERT_TRUE(waitUntil([&] { return screen->revealComplete(); }));
    EXPECT_EQ(screen->visibleCandles(), revealCount);
    EXPECT_FALSE(screen->isAnimating());
    EXPECT_FALSE(screen->isRevealTimerActive());
    EXPECT_TRUE(screen->isCountdownActive());
    EXPECT_EQ(screen->secondsLeft(), 10);
    pump();
    EXPECT_NE(find(screen, "buysell_buy"), nullptr);
    EXPECT_NE(find(screen, "buysell_sell"), nullptr);
    EXPECT_EQ(find(screen, "buysell_score"), nullptr);
    EXPECT_EQ(text(screen, "buysell_question"), QStringLiteral("Co zrobisz w tym momencie?"));
    EXPECT_FALSE(find(screen, "buysell_bottom_bar")->isVisible());

    // Calm down to 4, red and breathing from 3.
    tick(screen, 6);
    pump();
    EXPECT_EQ(screen->secondsLeft(), 4);
    EXPECT_FALSE(find(screen, "buysell_countdown")->property("urgent").toBool());
    tick(screen);
    pump();
    EXPECT_TRUE(find(screen, "buysell_countdown")->property("urgent").toBool());
}

TEST_F(BuySellQuizScreenTest, ATimeOutClosesTheQuestionAsWrong) {
    BuySellQuizScreen *screen = open({2, 2, 5});
    ASSERT_TRUE(waitUntil([&] { return screen->answered(); }));
    EXPECT_TRUE(screen->timedOut());
    EXPECT_FALSE(screen->selectedAnswer().has_value());
    EXPECT_EQ(screen->totalAnswered(), 1);
    EXPECT_EQ(screen->correctAnswers(), 0);
    EXPECT_FALSE(screen->isCountdownActive());
    const BuySellQuiz quiz = *screen->currentQuiz();
    ASSERT_TRUE(waitUntil([&] { return screen->visibleCandles() == quiz.candles.size(); }));
    EXPECT_TRUE(waitUntil([&] { return !screen->isRevealTimerActive(); }));
    pump();
    EXPECT_EQ(text(screen, "buysell_score_text"), QStringLiteral("0 / 1"));
    EXPECT_EQ(text(screen, "buysell_accuracy"), QStringLiteral("0%"));
    EXPECT_EQ(find(screen, "buysell_accuracy")->property("accuracyColour").value<QColor>(), QColor(0xFF3B30));
    EXPECT_EQ(text(screen, "buysell_verdict"), QStringLiteral("Czas minął!"));
    EXPECT_EQ(find(screen, "buysell_verdict")->property("verdictColour").value<QColor>(), QColor(0xFFD60A));
    EXPECT_EQ(text(screen, "buysell_correct_answer"), QStringLiteral("BUY"));
    EXPECT_EQ(text(screen, "buysell_short_explanation"), quiz.shortExplanation(QStringLiteral("pl")));
    EXPECT_EQ(text(screen, "buysell_explanation"), quiz.explanation);
    EXPECT_EQ(text(screen, "buysell_general_explanation"), quiz.getExplanation(QStringLiteral("pl")));
    EXPECT_TRUE(find(screen, "buysell_bottom_bar")->isVisible());
}

// Two quick taps, and a tap racing the last tick in either order: the first closes, the second changes nothing.
TEST_F(BuySellQuizScreenTest, AQuestionIsClosedOnce) {
    BuySellQuizScreen *screen = open({1, forever, forever});
    ASSERT_TRUE(waitUntil([&] { return deciding(screen); }));
    pump();
    QWidget *buy = find(screen, "buysell_buy");
    click(buy);
    click(buy);
    EXPECT_EQ(screen->totalAnswered(), 1);
    EXPECT_EQ(screen->correctAnswers(), 1);
    pump();
    EXPECT_EQ(text(screen, "buysell_verdict"), QStringLiteral("Dobrze!"));
    EXPECT_EQ(text(screen, "buysell_accuracy"), QStringLiteral("100%"));

    // The tap first: the last tick finds the question closed.
    click(find(screen, "buysell_next"));
    ASSERT_TRUE(waitUntil([&] { return deciding(screen); }));
    pump();
    tick(screen, 9);
    EXPECT_EQ(screen->secondsLeft(), 1);
    click(find(screen, "buysell_sell"));
    tick(screen);
    EXPECT_EQ(screen->secondsLeft(), 1);
    EXPECT_FALSE(screen->timedOut());
    EXPECT_EQ(screen->selectedAnswer(), std::optional<bool>(false));
    EXPECT_EQ(screen->totalAnswered(), 2);
    EXPECT_EQ(screen->correctAnswers(), 1);

    // The last tick first: the tap on the button still on screen finds the question closed.
    pump();
    click(find(screen, "buysell_next"));
    ASSERT_TRUE(waitUntil([&] { return deciding(screen); }));
    pump();
    QWidget *stale = find(screen, "buysell_buy");
    tick(screen, 10);
    EXPECT_TRUE(screen->timedOut());
    click(stale);
    EXPECT_FALSE(screen->selectedAnswer().has_value());
    EXPECT_EQ(screen->totalAnswered(), 3);
    EXPECT_EQ(screen->correctAnswers(), 1);
    pump();
    EXPECT_EQ(text(screen, "buysell_score_text"), QStringLiteral("1 / 3"));
    EXPECT_EQ(text(screen, "buysell_accuracy"), QStringLiteral("33%"));
}

TEST_F(BuySellQuizScreenTest, NextDuringTheOutcomeStartsAgainFromNoCandles) {
    BuySellQuizScreen *screen = open({1, forever, forever});
    ASSERT_TRUE(waitUntil([&] { return deciding(screen); }));
    pump();
    click(find(screen, "buysell_sell"));
    EXPECT_TRUE(screen->isRevealTimerActive());
    EXPECT_EQ(screen->revealInterval(), forever);
    const auto first = screen->currentQuiz()->candles;
    pump();
    click(find(screen, "buysell_next"));
    EXPECT_EQ(screen->visibleCandles(), 0);
    EXPECT_TRUE(screen->isAnimating());
    EXPECT_FALSE(screen->answered());
    EXPECT_EQ(screen->secondsLeft(), 10);
    EXPECT_EQ(screen->revealInterval(), 1);
    EXPECT_NE(screen->currentQuiz()->candles, first);
    EXPECT_EQ(screen->totalAnswered(), 1);
    pump();
    EXPECT_FALSE(find(screen, "buysell_bottom_bar")->isVisible());
}

// Popped in each phase: nothing runs in the turn before the page is destroyed; a new screen starts at 0 / 0.
TEST_F(BuySellQuizScreenTest, ClosingLeavesNothingRunning) {
    struct Case {
        const char *phase;
        Intervals intervals;
        std::function<bool(const BuySellQuizScreen *)> reached;
    };
    const Case cases[] = {
        {"revealing",
         {forever, forever, forever},
         [](auto *s) {
             return s->isAnimating();
         }},
        {"deciding",
         {1, forever, forever},
         [](auto *s) {
             return deciding(s);
         }},
        {"verdict",
         {1, forever, 1},
         [](auto *s) {
             return s->answered();
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.phase);
        QPointer<BuySellQuizScreen> screen = open(c.intervals);
        EXPECT_EQ(screen->totalAnswered(), 0);
        ASSERT_TRUE(waitUntil([&] { return c.reached(screen); }));
        EXPECT_TRUE(screen->isRevealTimerActive() || screen->isCountdownActive());
        const int visible = screen->visibleCandles();
        const int seconds = screen->secondsLeft();
        ASSERT_TRUE(navigator->pop());
        ASSERT_FALSE(screen.isNull());
        EXPECT_FALSE(screen->isRevealTimerActive());
        EXPECT_FALSE(screen->isCountdownActive());
        EXPECT_EQ(screen->visibleCandles(), visible);
        EXPECT_EQ(screen->secondsLeft(), seconds);
        EXPECT_TRUE(waitUntil([&] { return screen.isNull(); }));
    }
    // The last one closed a question; a screen opened after it starts from nothing.
    BuySellQuizScreen *again = open({forever, forever, forever});
    EXPECT_EQ(again->totalAnswered(), 0);
    EXPECT_EQ(again->correctAnswers(), 0);
    EXPECT_EQ(text(again, "buysell_score_text"), QStringLiteral("0 / 0"));
}

TEST(BuySellQuizAccuracy, RoundsHalvesAwayAndColoursByBand) {
    struct Row {
        int correct;
        int total;
        int percent;
        QColor colour;
    };
    const QColor red(0xFF3B30), yellow(0xFFD60A), green(0x00D46E);
    const Row rows[] = {
        {1, 2, 50, yellow}, {2, 3, 67, yellow}, {1, 8, 13, red},       {7, 10, 70, green},
        {12, 25, 48, red},  {0, 1, 0, red},     {69, 100, 69, yellow}, {1, 3, 33, red},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message() << row.correct << " of " << row.total);
        const int percent = BuySellQuizScreen::accuracyPercent(row.correct, row.total);
        EXPECT_EQ(percent, row.percent);
        EXPECT_EQ(BuySellQuizScreen::accuracyColour(percent), row.colour);
    }
    EXPECT_EQ(BuySellQuizScreen::accuracyPercent(0, 0), 0);
}

// ---- errors and languages ------------------------------------------------------------------------

TEST_F(BuySellQuizScreenTest, AFailedQuestionShowsTheFixedReasonAndGoesBack) {
    BuySellQuizScreen::setQuestionSourceForTesting(
        []() -> BuySellQuiz { throw std::runtime_error("recipe table index 21 out of range"); });
    struct Case {
        const char *language;
        const char *line;
        const char *back;
    };
    const Case cases[] = {
        {"pl", "Błąd generowania quizu: nie udało się utworzyć pytania", "Wróć"},
        {"en", "Error generating quiz: the question could not be made", "Go back"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.language);
        LogCapture log;
        QPointer<BuySellQuizScreen> screen = open({1, 1, 1}, c.language);
        EXPECT_TRUE(screen->hasError());
        EXPECT_FALSE(screen->isRevealTimerActive());
        QWidget *view = find(screen, "buysell_error_view");
        ASSERT_NE(view, nullptr);
        EXPECT_TRUE(view->isVisible());
        EXPECT_EQ(text(screen, "buysell_error_text"), QString::fromUtf8(c.line));
        EXPECT_TRUE(log.contains(QStringLiteral("[QUIZ]")));
        EXPECT_TRUE(log.contains(QStringLiteral("recipe table index 21 out of range")));
        auto *back = find<QPushButton>(screen, "buysell_error_back");
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->text(), QString::fromUtf8(c.back));
        click(back);
        EXPECT_EQ(navigator->depth(), 1);
        EXPECT_TRUE(waitUntil([&] { return screen.isNull(); }));
    }
}

TEST_F(BuySellQuizScreenTest, ALanguageChangeSwitchesEveryTextAtOnce) {
    BuySellQuizScreen *screen = open({1, forever, forever});
    ASSERT_TRUE(waitUntil([&] { return deciding(screen); }));
    pump();
    click(find(screen, "buysell_buy"));
    pump();
    const BuySellQuiz quiz = *screen->currentQuiz();
    EXPECT_EQ(text(screen, "buysell_title"), QStringLiteral("Kup lub Sprzedaj"));
    EXPECT_EQ(text(screen, "buysell_verdict"), QStringLiteral("Dobrze!"));
    EXPECT_EQ(text(screen, "buysell_answer_label"), QStringLiteral("Odpowiedź:"));
    EXPECT_EQ(text(screen, "buysell_explanation"), quiz.explanation);
    EXPECT_EQ(find<QPushButton>(screen, "buysell_next")->text(), QStringLiteral("Następne pytanie"));

    navigator->setLocale(QLocale(QLocale::English));
    pump();
    EXPECT_EQ(screen->languageCode(), QStringLiteral("en"));
    EXPECT_EQ(text(screen, "buysell_title"), QStringLiteral("Buy or Sell"));
    EXPECT_EQ(text(screen, "buysell_verdict"), QStringLiteral("Correct!"));
    EXPECT_EQ(text(screen, "buysell_answer_label"), QStringLiteral("Answer:"));
    EXPECT_EQ(text(screen, "buysell_correct_answer"), QStringLiteral("BUY"));
    EXPECT_EQ(text(screen, "buysell_short_explanation"), quiz.shortExplanation(QStringLiteral("en")));
    EXPECT_EQ(text(screen, "buysell_explanation"), quiz.explanationEn);
    EXPECT_EQ(text(screen, "buysell_general_explanation"), quiz.getExplanation(QStringLiteral("en")));
    EXPECT_EQ(find<QPushButton>(screen, "buysell_next")->text(), QStringLiteral("Next question"));
}

// Each phase in both languages shows its texts and parts, and is saved to look at.
TEST_F(BuySellQuizScreenTest, PhasesRenderInBothLanguages) {
    struct Texts {
        const char *language;
        const char *analysing;
        const char *question;
        const char *wrong;
        const char *timeUp;
        const char *correct;
        const char *answer;
        const char *next;
        const char *errorHeading;
        const char *errorLine;
        const char *back;
    };
    const Texts languages[] = {
        {"pl", "Analizuję wykres...", "Co zrobisz w tym momencie?", "Źle", "Czas minął!", "Dobrze!", "Odpowiedź:",
         "Następne pytanie", "Wystąpił błąd", "Błąd generowania quizu: nie udało się utworzyć pytania", "Wróć"},
        {"en", "Analyzing chart...", "What would you do?", "Wrong", "Time's up!", "Correct!", "Answer:",
         "Next question", "An error occurred", "Error generating quiz: the question could not be made", "Go back"},
    };
    const auto u8 = [](const char *text) { return QString::fromUtf8(text); };
    for (const Texts &t : languages) {
        SCOPED_TRACE(t.language);
        const QString suffix = QLatin1Char('_') + QString::fromLatin1(t.language);
        const QString code = QString::fromLatin1(t.language);
        BuySellQuizScreen *screen = open({25, 1, forever}, t.language);
        ASSERT_TRUE(waitUntil([&] { return screen->visibleCandles() >= 20; }));
        pump();
        // Revealing: the analysing card over a chart still filling, the score beside the instrument.
        EXPECT_EQ(text(screen, "buysell_analysing"), u8(t.analysing));
        EXPECT_LT(screen->visibleCandles(), screen->currentQuiz()->revealCount);
        EXPECT_EQ(text(screen, "buysell_symbol"), screen->currentQuiz()->symbol);
        EXPECT_EQ(text(screen, "buysell_timeframe"), timeframeLabel(screen->currentQuiz()->timeframe));
        EXPECT_EQ(text(screen, "buysell_score_text"), QStringLiteral("0 / 0"));
        EXPECT_EQ(find(screen, "buysell_buy"), nullptr);
        EXPECT_FALSE(saveScreenshot(navigator.get(), QStringLiteral("buysell_revealing") + suffix).isEmpty());

        // Deciding, three seconds left: the question, both buttons and the red countdown in place of the score.
        ASSERT_TRUE(waitUntil([&] { return deciding(screen); }, 10000));
        tick(screen, 7);
        pump();
        EXPECT_EQ(text(screen, "buysell_question"), u8(t.question));
        EXPECT_EQ(find<QPushButton>(screen, "buysell_buy")->text(), QStringLiteral("BUY"));
        EXPECT_EQ(find<QPushButton>(screen, "buysell_sell")->text(), QStringLiteral("SELL"));
        ASSERT_NE(find(screen, "buysell_countdown"), nullptr);
        EXPECT_TRUE(find(screen, "buysell_countdown")->isVisible());
        EXPECT_TRUE(find(screen, "buysell_countdown")->property("urgent").toBool());
        EXPECT_EQ(screen->secondsLeft(), 3);
        EXPECT_EQ(find(screen, "buysell_score"), nullptr);
        EXPECT_FALSE(find(screen, "buysell_bottom_bar")->isVisible());
        EXPECT_FALSE(saveScreenshot(navigator.get(), QStringLiteral("buysell_deciding") + suffix).isEmpty());

        // A wrong answer (the question is a buy), then a time-out, then a right one, each with its verdict,
        // the correct answer, the explanations in the language and the score so far.
        struct Verdict {
            const char *button; // none for the time-out
            const char *headline;
            QColor colour;
            const char *score;
            const char *accuracy;
            const char *name;
        };
        const Verdict verdicts[] = {
            {"buysell_sell", t.wrong, QColor(0xFF3B30), "0 / 1", "0%", "buysell_verdict_wrong"},
            {nullptr, t.timeUp, QColor(0xFFD60A), "0 / 2", "0%", "buysell_verdict_timeout"},
            {"buysell_buy", t.correct, QColor(0x00D46E), "1 / 3", "33%", "buysell_verdict_correct"},
        };
        for (const Verdict &v : verdicts) {
            SCOPED_TRACE(v.name);
            if (v.button)
                click(find(screen, v.button));
            else
                tick(screen, 10);
            ASSERT_TRUE(waitUntil([&] { return !screen->isRevealTimerActive(); }));
            pump();
            const BuySellQuiz &quiz = *screen->currentQuiz();
            EXPECT_EQ(screen->visibleCandles(), quiz.candles.size());
            EXPECT_EQ(text(screen, "buysell_verdict"), u8(v.headline));
            EXPECT_EQ(find(screen, "buysell_verdict")->property("verdictColour").value<QColor>(), v.colour);
            EXPECT_EQ(text(screen, "buysell_answer_label"), u8(t.answer));
            EXPECT_EQ(text(screen, "buysell_correct_answer"), QStringLiteral("BUY"));
            EXPECT_EQ(text(screen, "buysell_short_explanation"), quiz.shortExplanation(code));
            EXPECT_EQ(text(screen, "buysell_explanation"), code == u"en" ? quiz.explanationEn : quiz.explanation);
            EXPECT_EQ(text(screen, "buysell_general_explanation"), quiz.getExplanation(code));
            EXPECT_EQ(text(screen, "buysell_score_text"), u8(v.score));
            EXPECT_EQ(text(screen, "buysell_accuracy"), u8(v.accuracy));
            EXPECT_EQ(find<QPushButton>(screen, "buysell_next")->text(), u8(t.next));
            EXPECT_TRUE(find(screen, "buysell_bottom_bar")->isVisible());
            EXPECT_FALSE(saveScreenshot(navigator.get(), QString::fromLatin1(v.name) + suffix).isEmpty());
            if (&v == &verdicts[2])
                break;
            click(find(screen, "buysell_next"));
            ASSERT_TRUE(waitUntil([&] { return deciding(screen); }, 10000));
            pump();
        }
        navigator->pop();
        pump();
    }
    BuySellQuizScreen::setQuestionSourceForTesting([]() -> BuySellQuiz { throw std::runtime_error("no"); });
    for (const Texts &t : languages) {
        SCOPED_TRACE(t.language);
        BuySellQuizScreen *screen = open({1, 1, 1}, t.language);
        EXPECT_TRUE(screen->hasError());
        EXPECT_EQ(text(screen, "buysell_error_heading"), u8(t.errorHeading));
        EXPECT_EQ(text(screen, "buysell_error_text"), u8(t.errorLine));
        EXPECT_EQ(find<QPushButton>(screen, "buysell_error_back")->text(), u8(t.back));
        EXPECT_FALSE(saveScreenshot(navigator.get(), QStringLiteral("buysell_error_") + QString::fromLatin1(t.language))
                         .isEmpty());
        navigator->pop();
    }
}
