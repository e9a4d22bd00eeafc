/*
 * Drives the pattern quiz screen inside a real Navigator, from the candle reveal through the
 * decision to the verdict, plus the error view when no question can be made. The fixture puts its
 * question source and timer intervals into static hooks before a screen is built, so a test picks
 * the pattern and decides which phase stands still. Tests act through widgets found by object name
 * or by firing the countdown by hand, then check the screen's accessors and label texts. A pump()
 * usually stands between an action and the reading of labels. The last two tests also save
 * screenshots for people to look at.
 */
#include "screens/trading_sandbox/pattern_quiz_screen.h"
#include "services/trading_sandbox/pattern_quiz_service.h"
#include "services/trading_sandbox/quiz_random.h"
#include "toolkit/navigator.h"

#include "test_support.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace chart_quiz;
using namespace testing_support;
using PatternIntervals = PatternQuizScreen::Intervals;
using Type = ChartPatternType;

namespace {

// Ten minutes, far longer than a test runs. A timer given this interval starts but does not fire,
// which holds the screen in its phase until the test moves it on.
constexpr int neverMs = 600000;

class PatternQuizScreenTest : public ::testing::Test {
protected:
    // The hub label lies beneath the quiz screens, so popping one leaves a page in the navigator.
    // The navigator has to be shown, because isVisible() is false for a child whose window is
    // hidden and the visibility checks would then mean nothing.
    void SetUp() override {
        useQuestion(Type::hammer, {Type::hammer, Type::shootingStar});
        navigator = std::make_unique<Navigator>();
        navigator->resize(1000, 1000);
        navigator->push(new QLabel(QStringLiteral("hub")));
        navigator->QWidget::show();
    }

    // Both hooks are static and would carry over into the next test. The question source also
    // captures this fixture, so it has to be dropped before the fixture dies. The navigator goes
    // first, while that source is still in place.
    void TearDown() override {
        navigator.reset();
        PatternQuizScreen::setQuestionSourceForTesting({});
        PatternQuizScreen::setIntervalsForTesting({});
    }

    // Hammer candles from a fixed seed under the given answer and options.
    void useQuestion(Type correct, QList<Type> options) {
        // The candles come from the hammer generator whatever answer is passed in, so a question
        // with doubleTop as its answer still draws hammer candles. The answer and options are
        // captured by value because the source runs after this method has returned. Each call
        // draws further from the shared generator, which gives successive questions different
        // candles.
        PatternQuizScreen::setQuestionSourceForTesting([this, correct, options] {
            ChartPatternQuiz quiz = PatternQuizService::generate(Type::hammer, random);
            quiz.correctPattern = correct;
            quiz.options = options;
            return quiz;
        });
    }

    // The intervals are, in order, milliseconds per revealed candle, per candle after the answer,
    // and per countdown step. They and the locale are set before the screen is built, so its first
    // question already uses them. The caller does not own the returned pointer: popping the screen
    // leads to its deletion.
    PatternQuizScreen *open(PatternIntervals intervals, const char *language = "pl") {
        PatternQuizScreen::setIntervalsForTesting(intervals);
        navigator->setLocale(QLocale(QString::fromLatin1(language)));
        auto *screen = new PatternQuizScreen;
        navigator->push(screen);
        pump();
        return screen;
    }

    // ASSERT_NE needs a void function and leaves only this helper, not the test. A missing widget
    // is therefore recorded as a failure without being clicked, and the test goes on.
    static void click(QWidget *widget) {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton);
    }

    // Searches the whole tree below the screen and gives nullptr when no child has both the name
    // and the type. Tests rely on that null to show that a part is absent.
    template <typename T = QWidget> static T *find(const QWidget *screen, const QString &name) {
        return screen->findChild<T *>(name);
    }

    // The placeholder makes a missing label fail a comparison with a readable message instead of
    // dereferencing null.
    static QString text(const QWidget *screen, const QString &name) {
        const QLabel *label = find<QLabel>(screen, name);
        return label ? label->text() : QStringLiteral("<none>");
    }

    // Fires the countdown's timeout by name through the meta-object, since QTimer's signal is
    // private and cannot be emitted from outside. One call stands for one second, so 14 ticks take
    // 15 seconds down to 1 without waiting. Open the screen with neverMs as the third interval, or
    // real timeouts will be counted as well.
    static void tick(PatternQuizScreen *screen, int times = 1) {
        auto *timer = screen->findChild<QTimer *>(QStringLiteral("pattern_countdown_timer"));
        for (int i = 0; i < times; ++i)
            QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection);
    }

    // The phase in which options can be pressed: the first candles are all out and no answer,
    // chosen or timed out, has been recorded.
    static bool deciding(const PatternQuizScreen *screen) { return screen->revealComplete() && !screen->answered(); }

    // The fixed seed gives each test the same run of candles. Being declared before the navigator,
    // the generator is destroyed after it.
    SeededQuizRandom random{86};
    std::unique_ptr<Navigator> navigator;
};

} // namespace

TEST_F(PatternQuizScreenTest, TheRevealLeadsToLetteredOptions) {
    useQuestion(Type::hammer, {Type::crab, Type::hammer});
    PatternQuizScreen *screen = open({}); // the real intervals
    EXPECT_EQ(screen->revealInterval(), 100);
    EXPECT_TRUE(screen->isAnimating());
    EXPECT_EQ(screen->secondsLeft(), 15);
    EXPECT_EQ(text(screen, "pattern_title"), QStringLiteral("Quiz Formacji"));
    EXPECT_EQ(text(screen, "pattern_analysing"), QStringLiteral("Analizuję wykres..."));
    navigator->pop();
    pump();

    // A fast reveal with both other timers held, so the options stay up for as long as the checks
    // take.
    screen = open({1, neverMs, neverMs});
    ASSERT_TRUE(waitUntil([&] { return deciding(screen); }));
    // The reveal stops at revealCount rather than at the end of the candles. The rest are held
    // back until the question is answered.
    EXPECT_EQ(screen->visibleCandles(), screen->currentQuiz()->revealCount);
    EXPECT_TRUE(screen->isCountdownActive());
    pump();
    EXPECT_EQ(text(screen, "pattern_question"), QStringLiteral("Jaka to formacja?"));
    EXPECT_EQ(text(screen, "pattern_hint"), screen->currentQuiz()->hint);
    // Lettered in the order of the options, each with its direction.
    struct Card {
        const char *letter;
        Type type;
        const char *direction;
    };
    // Letters follow position, not correctness: crab is listed first and gets A although hammer is
    // the answer.
    const Card cards[] = {{"A", Type::crab, "neutral"}, {"B", Type::hammer, "bullish"}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const QString n = QString::number(i);
        EXPECT_EQ(text(screen, "pattern_option_letter_" + n), QString::fromLatin1(cards[i].letter));
        EXPECT_EQ(text(screen, "pattern_option_name_" + n), getDisplayName(cards[i].type, QStringLiteral("pl")));
        // The icon has no text to compare, so its direction is read from a dynamic property.
        EXPECT_EQ(find(screen, "pattern_option_icon_" + n)->property("direction").toString(),
                  QString::fromLatin1(cards[i].direction));
    }
    // The question has two options, indices 0 and 1, so a third card must not exist.
    EXPECT_EQ(find(screen, "pattern_option_2"), nullptr);
    // No remaining time and no score anywhere.
    EXPECT_EQ(find(screen, "pattern_countdown"), nullptr);
    EXPECT_EQ(find(screen, "pattern_score"), nullptr);
    EXPECT_FALSE(find(screen, "pattern_bottom_bar")->isVisible());
}

TEST_F(PatternQuizScreenTest, AChoiceGivesTheVerdictAndTheOutcomeAt80Ms) {
    PatternQuizScreen *screen = open({1, 80, neverMs});
    ASSERT_TRUE(waitUntil([&] { return deciding(screen); }));
    pump();
    QWidget *hammer = find(screen, "pattern_option_0");
    click(hammer);
    // The second press lands before pump(), while the card is still there. It must not count
    // again, so the total below stays at 1.
    click(hammer);
    EXPECT_EQ(screen->selectedAnswer(), Type::hammer);
    EXPECT_EQ(screen->totalAnswered(), 1);
    EXPECT_EQ(screen->correctAnswers(), 1);
    EXPECT_FALSE(screen->isCountdownActive());
    // The same timer that revealed the first candles now brings out the remaining ones, at the
    // second interval of 80 ms instead of 1 ms.
    EXPECT_TRUE(screen->isRevealTimerActive());
    EXPECT_EQ(screen->revealInterval(), 80);
    pump();
    EXPECT_EQ(text(screen, "pattern_verdict"), QStringLiteral("Świetnie! 🎉"));
    EXPECT_EQ(find(screen, "pattern_verdict")->property("verdictColour").value<QColor>(), QColor(0x00D46E));
    EXPECT_EQ(text(screen, "pattern_correct_label"), QStringLiteral("Poprawna odpowiedź:"));
    EXPECT_EQ(text(screen, "pattern_correct_answer"), QStringLiteral("Młotek"));
    EXPECT_EQ(text(screen, "pattern_explanation_title"), QStringLiteral("Wyjaśnienie"));
    EXPECT_EQ(text(screen, "pattern_description"), getDescription(Type::hammer, QStringLiteral("pl")));
    // The options are gone, so the choice is not repeated.
    EXPECT_EQ(find(screen, "pattern_option_0"), nullptr);
    EXPECT_TRUE(find(screen, "pattern_bottom_bar")->isVisible());
    const int all = int(screen->currentQuiz()->candles.size());
    // Both conditions matter: all candles are out, and the timer has stopped instead of running on
    // with nothing left to show.
    EXPECT_TRUE(waitUntil([&] { return screen->visibleCandles() == all && !screen->isRevealTimerActive(); }));

    // The other card is wrong.
    click(find<QPushButton>(screen, "pattern_next"));
    ASSERT_TRUE(waitUntil([&] { return deciding(screen); }));
    pump();
    click(find(screen, "pattern_option_1"));
    pump();
    EXPECT_EQ(text(screen, "pattern_verdict"), QStringLiteral("Niestety, spróbuj ponownie"));
    EXPECT_EQ(text(screen, "pattern_correct_answer"), QStringLiteral("Młotek"));
    EXPECT_EQ(screen->totalAnswered(), 2);
    EXPECT_EQ(screen->correctAnswers(), 1);
}

// Fifteen unseen seconds, then a wrong choice of the first other pattern, which need not be an option.
TEST_F(PatternQuizScreenTest, ATimeOutIsAWrongChoice) {
    struct Case {
        Type correct;
        Type chosen;
        const char *name;
    };
    // With hammer as the answer, the time-out picks doubleTop, which is on offer here. With
    // doubleTop as the answer, that pattern is passed over and doubleBottom is picked, though the
    // options are only hammer and doubleTop.
    const Case cases[] = {
        {Type::hammer, Type::doubleTop, "Młotek"},
        {Type::doubleTop, Type::doubleBottom, "Podwójny szczyt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        useQuestion(c.correct, {Type::hammer, Type::doubleTop});
        // The real countdown is held, so only tick() moves the seconds.
        PatternQuizScreen *screen = open({1, 1, neverMs});
        ASSERT_TRUE(waitUntil([&] { return deciding(screen); }));
        // Fourteen ticks leave one second and the question still open; the fifteenth closes it.
        tick(screen, 14);
        EXPECT_FALSE(screen->answered());
        tick(screen);
        EXPECT_TRUE(screen->answered());
        EXPECT_EQ(screen->selectedAnswer(), c.chosen);
        EXPECT_EQ(screen->totalAnswered(), 1);
        EXPECT_EQ(screen->correctAnswers(), 0);
        EXPECT_FALSE(screen->isCountdownActive());
        pump();
        EXPECT_EQ(text(screen, "pattern_verdict"), QStringLiteral("Niestety, spróbuj ponownie"));
        EXPECT_EQ(find(screen, "pattern_verdict")->property("verdictColour").value<QColor>(), QColor(0xFF3B30));
        EXPECT_EQ(text(screen, "pattern_correct_answer"), QString::fromUtf8(c.name));
        EXPECT_EQ(text(screen, "pattern_description"), getDescription(c.correct, QStringLiteral("pl")));
        navigator->pop();
        pump();
    }
    // The choice depends on the correct pattern alone and needs no screen.
    EXPECT_EQ(PatternQuizScreen::timeoutChoice(Type::crab), Type::doubleTop);

    // The real countdown, shortened: nothing to press.
    useQuestion(Type::hammer, {Type::hammer, Type::doubleTop});
    // At 2 ms a step, the fifteen steps take about 30 ms.
    PatternQuizScreen *screen = open({1, 1, 2});
    EXPECT_TRUE(waitUntil([&] { return screen->answered(); }));
    EXPECT_EQ(screen->selectedAnswer(), Type::doubleTop);
}

TEST_F(PatternQuizScreenTest, NextDuringTheOutcomeStartsAgainFromNoCandles) {
    // Holding the second interval freezes the outcome just after the answer, so Next is pressed
    // while candles are still to come.
    PatternQuizScreen *screen = open({1, neverMs, neverMs});
    ASSERT_TRUE(waitUntil([&] { return deciding(screen); }));
    pump();
    click(find(screen, "pattern_option_1"));
    EXPECT_TRUE(screen->isRevealTimerActive());
    // A copy, because Next replaces the question it is later compared with.
    const auto first = screen->currentQuiz()->candles;
    pump();
    click(find<QPushButton>(screen, "pattern_next"));
    // Checked before pump(): the reveal runs at 1 ms again and could add candles as soon as events
    // are handled.
    EXPECT_EQ(screen->visibleCandles(), 0);
    EXPECT_TRUE(screen->isAnimating());
    EXPECT_FALSE(screen->answered());
    EXPECT_FALSE(screen->selectedAnswer().has_value());
    EXPECT_EQ(screen->secondsLeft(), 15);
    // Back to the first interval. If the outcome's interval stayed, the new reveal would hang at
    // neverMs.
    EXPECT_EQ(screen->revealInterval(), 1);
    // The source ran a second time, and the generator had moved on since the first question.
    EXPECT_NE(screen->currentQuiz()->candles, first);
    pump();
    EXPECT_FALSE(find(screen, "pattern_bottom_bar")->isVisible());
}

TEST_F(PatternQuizScreenTest, ClosingLeavesNothingRunning) {
    struct Case {
        const char *phase;
        PatternIntervals intervals;
        std::function<bool(const PatternQuizScreen *)> reached;
    };
    // Each row holds one timer at neverMs so that it is still pending when the screen closes. The
    // verdict row needs no press: the countdown runs out after fifteen 1 ms steps, and the
    // outcome's timer then waits.
    const Case cases[] = {
        {"revealing",
         {neverMs, neverMs, neverMs},
         [](auto *s) {
             return s->isAnimating();
         }},
        {"deciding",
         {1, neverMs, neverMs},
         [](auto *s) {
             return deciding(s);
         }},
        {"verdict",
         {1, neverMs, 1},
         [](auto *s) {
             return s->answered();
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.phase);
        // QPointer turns null when the screen is destroyed, so the test can follow the screen past
        // its removal.
        QPointer<PatternQuizScreen> screen = open(c.intervals);
        ASSERT_TRUE(waitUntil([&] { return c.reached(screen); }));
        // Proves that something was running. Without this, the checks after the pop would pass on
        // a screen that had never started a timer.
        EXPECT_TRUE(screen->isRevealTimerActive() || screen->isCountdownActive());
        const int visible = screen->visibleCandles();
        ASSERT_TRUE(navigator->pop());
        // The screen is still alive just after the pop, so the timers must be stopped by the
        // closing itself and not merely by the destructor.
        ASSERT_FALSE(screen.isNull());
        EXPECT_FALSE(screen->isRevealTimerActive());
        EXPECT_FALSE(screen->isCountdownActive());
        EXPECT_EQ(screen->visibleCandles(), visible);
        // Deletion follows later, once events are handled.
        EXPECT_TRUE(waitUntil([&] { return screen.isNull(); }));
    }
}

// A failure shows a fixed reason; "Try again" makes a new question, or shows the error again.
TEST_F(PatternQuizScreenTest, TryAgainAfterAFailureReturnsToRevealing) {
    struct Case {
        const char *language;
        const char *line;
        const char *retry;
    };
    const Case cases[] = {
        {"pl", "Błąd generowania quizu: nie udało się utworzyć pytania", "Spróbuj ponownie"},
        {"en", "Error generating quiz: the question could not be made", "Try again"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.language);
        // Opening the screen uses the first failure and the first retry the second, so the third
        // call succeeds. The source holds this counter by reference, so the screen is popped
        // before the round ends.
        int failures = 2;
        PatternQuizScreen::setQuestionSourceForTesting([this, &failures] {
            if (failures-- > 0)
                throw std::runtime_error("generator index 41 out of range");
            return PatternQuizService::generate(Type::doji, random);
        });
        // Set up before the screen opens, because the first question is already requested, and
        // fails, during open().
        LogCapture log;
        PatternQuizScreen *screen = open({neverMs, neverMs, neverMs}, c.language);
        EXPECT_TRUE(screen->hasError());
        EXPECT_FALSE(screen->isRevealTimerActive());
        ASSERT_NE(find(screen, "pattern_error_view"), nullptr);
        EXPECT_TRUE(find(screen, "pattern_error_view")->isVisible());
        EXPECT_EQ(text(screen, "pattern_error_text"), QString::fromUtf8(c.line));
        // The exception's own message goes to the log, while the user sees only the fixed line
        // checked above.
        EXPECT_TRUE(log.contains(QStringLiteral("generator index 41 out of range")));
        auto *retry = find<QPushButton>(screen, "pattern_error_retry");
        ASSERT_NE(retry, nullptr);
        EXPECT_EQ(retry->text(), QString::fromUtf8(c.retry));

        click(retry);
        pump();
        EXPECT_TRUE(screen->hasError());
        EXPECT_TRUE(find(screen, "pattern_error_view")->isVisible());

        // The button is looked up again, in case the second failure built a new error view.
        click(find<QPushButton>(screen, "pattern_error_retry"));
        pump();
        EXPECT_FALSE(screen->hasError());
        EXPECT_TRUE(screen->isAnimating());
        EXPECT_EQ(screen->currentQuiz()->correctPattern, Type::doji);
        EXPECT_TRUE(find(screen, "pattern_body")->isVisible());
        EXPECT_TRUE(find(screen, "pattern_analysing")->isVisible());
        navigator->pop();
        pump();
    }
}

TEST_F(PatternQuizScreenTest, ALanguageChangeSwitchesEveryTextAtOnce) {
    // The wrong option, bat, stands at index 1, so the verdict below names a different pattern
    // from the one pressed.
    useQuestion(Type::morningstar, {Type::morningstar, Type::bat});
    PatternQuizScreen *screen = open({1, neverMs, neverMs});
    ASSERT_TRUE(waitUntil([&] { return deciding(screen); }));
    // Only the navigator's locale changes. The open question must be retranslated in place,
    // without being restarted.
    navigator->setLocale(QLocale(QLocale::English));
    pump();
    EXPECT_EQ(screen->languageCode(), QStringLiteral("en"));
    EXPECT_EQ(text(screen, "pattern_question"), QStringLiteral("What pattern is this?"));
    EXPECT_EQ(text(screen, "pattern_hint"), screen->currentQuiz()->hintEn);
    EXPECT_EQ(text(screen, "pattern_option_name_1"), QStringLiteral("Bat Pattern"));
    click(find(screen, "pattern_option_1"));
    pump();
    EXPECT_EQ(text(screen, "pattern_title"), QStringLiteral("Pattern Quiz"));
    EXPECT_EQ(text(screen, "pattern_verdict"), QStringLiteral("Unfortunately, try again"));
    EXPECT_EQ(text(screen, "pattern_correct_label"), QStringLiteral("Correct answer:"));
    EXPECT_EQ(text(screen, "pattern_correct_answer"), QStringLiteral("Morning Star"));
    EXPECT_EQ(text(screen, "pattern_description"), getDescription(Type::morningstar, QStringLiteral("en")));
    EXPECT_EQ(find<QPushButton>(screen, "pattern_next")->text(), QStringLiteral("Next question"));
    // The second switch comes during the verdict, so that phase is shown to follow the language
    // too.
    navigator->setLocale(QLocale(QLocale::Polish));
    pump();
    EXPECT_EQ(text(screen, "pattern_correct_answer"), QStringLiteral("Gwiazda poranna"));
    EXPECT_EQ(find<QPushButton>(screen, "pattern_next")->text(), QStringLiteral("Następne pytanie"));
}

// One figure of each family after a right answer, rings and outcome in view, for looking at.
TEST_F(PatternQuizScreenTest, FigureFamiliesAfterTheAnswer) {
    // Each pattern is paired with the word that names its screenshot. Nine families in two
    // languages give 18 pictures.
    const std::pair<Type, const char *> families[] = {
        {Type::doubleTop, "tops_bottoms"},        {Type::inverseHeadAndShoulders, "head_shoulders"},
        {Type::roundingTop, "rounding"},          {Type::bullishPennant, "flags_pennants"},
        {Type::symmetricalTriangle, "triangles"}, {Type::fallingWedge, "wedges"},
        {Type::bearishRectangle, "rectangles"},   {Type::cupAndHandle, "cups"},
        {Type::ascendingChannel, "channels"},
    };
    for (const char *language : {"pl", "en"}) {
        for (const auto &[type, family] : families) {
            SCOPED_TRACE(family);
            // useQuestion() would draw hammer candles, so the generator is called directly and the
            // figure matches its answer. The init capture is there because C++ before C++20 does
            // not allow capturing a structured binding by name.
            PatternQuizScreen::setQuestionSourceForTesting(
                [this, type = type] { return PatternQuizService::generate(type, random); });
            PatternQuizScreen *screen = open({1, 1, neverMs}, language);
            ASSERT_TRUE(waitUntil([&] { return deciding(screen); }));
            pump();
            const ChartPatternQuiz quiz = *screen->currentQuiz();
            // The generator decides the order of the options, so the right card is found by
            // position: index 2 means pattern_option_2. If the answer were not offered, indexOf
            // would give -1, no such card would exist and click() would report it.
            click(find(screen, QStringLiteral("pattern_option_%1").arg(quiz.options.indexOf(type))));
            ASSERT_TRUE(waitUntil(
                [&] { return screen->visibleCandles() == quiz.candles.size() && !screen->isRevealTimerActive(); }));
            EXPECT_EQ(screen->correctAnswers(), 1);
            EXPECT_EQ(text(screen, "pattern_correct_answer"), getDisplayName(type, QString::fromLatin1(language)));
            pump();
            // Checks only that a picture was saved; its content is not compared with anything.
            EXPECT_FALSE(
                saveScreenshot(navigator.get(), QStringLiteral("pattern_figure_%1_%2")
                                                    .arg(QString::fromLatin1(family), QString::fromLatin1(language)))
                    .isEmpty());
            navigator->pop();
            pump();
        }
    }
}

// Each phase in both languages shows its texts and parts, and is saved to look at.
TEST_F(PatternQuizScreenTest, PhasesRenderInBothLanguages) {
    struct Texts {
        const char *language;
        const char *analysing;
        const char *question;
        const char *great;
        const char *unfortunately;
        const char *correctAnswer;
        const char *explanation;
        const char *errorLine;
        const char *retry;
    };
    const Texts languages[] = {
        {"pl", "Analizuję wykres...", "Jaka to formacja?", "Świetnie! 🎉", "Niestety, spróbuj ponownie",
         "Poprawna odpowiedź:", "Wyjaśnienie", "Błąd generowania quizu: nie udało się utworzyć pytania",
         "Spróbuj ponownie"},
        {"en", "Analyzing chart...", "What pattern is this?", "Great! 🎉", "Unfortunately, try again",
         "Correct answer:", "Explanation", "Error generating quiz: the question could not be made", "Try again"},
    };
    // The expected texts contain Polish letters and an emoji, so they must be decoded as UTF-8.
    // The language codes are plain ASCII, for which fromLatin1 is enough.
    const auto u8 = [](const char *text) { return QString::fromUtf8(text); };
    // Every label the question area shows, with its look, to compare two verdicts whole.
    const auto shown = [](const PatternQuizScreen *screen) {
        QStringList labels;
        // Name, text and style sheet are joined per label, so a change in colour or an extra label
        // shows up as well as a change in wording.
        for (const QLabel *label : find(screen, "pattern_question_area")->findChildren<QLabel *>())
            if (label->isVisible())
                labels << label->objectName() + u'|' + label->text() + u'|' + label->styleSheet();
        return labels;
    };
    // No label anywhere on the screen reads as the seconds left ("12", "12 s", "0:12").
    const auto showsSeconds = [](const PatternQuizScreen *screen) {
        // Built from the current value: 12 seconds matches "12", "12 s" and "0:12", and 1 second
        // matches "0:01". The anchors keep a longer text that happens to contain the number from
        // matching.
        const QRegularExpression seconds(QStringLiteral("^\\s*(0:)?0?%1\\s*s?\\s*$").arg(screen->secondsLeft()));
        for (const QLabel *label : screen->findChildren<QLabel *>())
            if (label->isVisible() && seconds.match(label->text()).hasMatch())
                return true;
        return false;
    };
    for (const Texts &t : languages) {
        SCOPED_TRACE(t.language);
        const QString suffix = QLatin1Char('_') + QString::fromLatin1(t.language);
        const QString code = QString::fromLatin1(t.language);
        // Hammer, the answer, is card B at index 1; shootingStar is card A at index 0. The presses
        // further down depend on this order.
        useQuestion(Type::hammer, {Type::shootingStar, Type::hammer});
        // 25 ms a candle is slow enough to catch the reveal part way: twelve candles take about
        // 300 ms.
        PatternQuizScreen *screen = open({25, 1, neverMs}, t.language);
        ASSERT_TRUE(waitUntil([&] { return screen->visibleCandles() >= 12; }));
        pump();
        // Revealing: the analysing card, no options and no countdown.
        EXPECT_EQ(text(screen, "pattern_analysing"), u8(t.analysing));
        // Confirms that the picture really is taken during the reveal and not after it.
        EXPECT_LT(screen->visibleCandles(), screen->currentQuiz()->revealCount);
        EXPECT_EQ(find(screen, "pattern_option_0"), nullptr);
        EXPECT_EQ(find(screen, "pattern_countdown"), nullptr);
        EXPECT_FALSE(saveScreenshot(navigator.get(), QStringLiteral("pattern_revealing") + suffix).isEmpty());

        // Deciding: the question, the hint, both options lettered and named; the time runs but is not shown.
        ASSERT_TRUE(waitUntil([&] { return deciding(screen); }, 10000));
        // Takes the countdown from 15 to 12, a two-digit value that showsSeconds can look for.
        tick(screen, 3);
        pump();
        EXPECT_EQ(text(screen, "pattern_question"), u8(t.question));
        EXPECT_EQ(text(screen, "pattern_hint"), screen->currentQuiz()->getHintForLocale(code));
        EXPECT_EQ(text(screen, "pattern_option_letter_0"), QStringLiteral("A"));
        EXPECT_EQ(text(screen, "pattern_option_name_0"), getDisplayName(Type::shootingStar, code));
        EXPECT_EQ(text(screen, "pattern_option_letter_1"), QStringLiteral("B"));
        EXPECT_EQ(text(screen, "pattern_option_name_1"), getDisplayName(Type::hammer, code));
        EXPECT_TRUE(screen->isCountdownActive());
        EXPECT_EQ(screen->secondsLeft(), 12);
        EXPECT_EQ(find(screen, "pattern_countdown"), nullptr);
        EXPECT_FALSE(showsSeconds(screen));
        EXPECT_FALSE(find(screen, "pattern_bottom_bar")->isVisible());
        EXPECT_FALSE(saveScreenshot(navigator.get(), QStringLiteral("pattern_deciding") + suffix).isEmpty());

        // A right choice, a wrong one, then a time-out: each verdict with the pattern's name and description,
        // and the time-out's exactly the wrong choice's.
        enum class Close { right, wrong, timeOut };
        struct Verdict {
            Close close;
            const char *headline;
            QColor colour;
            const char *name;
        };
        // The order matters: the wrong choice must come before the time-out, which is compared
        // with the labels saved from it.
        const Verdict verdicts[] = {
            {Close::right, t.great, QColor(0x00D46E), "pattern_verdict_correct"},
            {Close::wrong, t.unfortunately, QColor(0xFF3B30), "pattern_verdict_wrong"},
            {Close::timeOut, t.unfortunately, QColor(0xFF3B30), "pattern_verdict_timeout"},
        };
        QStringList wrongVerdict;
        for (const Verdict &v : verdicts) {
            SCOPED_TRACE(v.name);
            if (v.close == Close::timeOut) {
                // Next has started a fresh question at 15 seconds, so the three ticks spent on the
                // first one do not count here. Fourteen leave one second, and the last tick closes
                // the question.
                tick(screen, 14);
                pump();
                EXPECT_FALSE(screen->answered());
                EXPECT_EQ(find(screen, "pattern_countdown"), nullptr);
                EXPECT_FALSE(showsSeconds(screen));
                tick(screen);
            } else {
                click(find(screen, v.close == Close::right ? "pattern_option_1" : "pattern_option_0"));
            }
            ASSERT_TRUE(waitUntil([&] { return !screen->isRevealTimerActive(); }));
            pump();
            EXPECT_EQ(screen->visibleCandles(), screen->currentQuiz()->candles.size());
            EXPECT_EQ(text(screen, "pattern_verdict"), u8(v.headline));
            EXPECT_EQ(find(screen, "pattern_verdict")->property("verdictColour").value<QColor>(), v.colour);
            EXPECT_EQ(text(screen, "pattern_correct_label"), u8(t.correctAnswer));
            EXPECT_EQ(text(screen, "pattern_correct_answer"), getDisplayName(Type::hammer, code));
            EXPECT_EQ(text(screen, "pattern_explanation_title"), u8(t.explanation));
            EXPECT_EQ(text(screen, "pattern_description"), getDescription(Type::hammer, code));
            EXPECT_EQ(find(screen, "pattern_option_0"), nullptr);
            EXPECT_EQ(find(screen, "pattern_countdown"), nullptr);
            EXPECT_TRUE(find(screen, "pattern_bottom_bar")->isVisible());
            if (v.close == Close::wrong)
                wrongVerdict = shown(screen);
            // The time-out records doubleTop while the wrong press chose shootingStar, yet the
            // labels must be identical. The verdict therefore must not mention the pattern that
            // was chosen.
            if (v.close == Close::timeOut)
                EXPECT_EQ(shown(screen), wrongVerdict);
            EXPECT_FALSE(saveScreenshot(navigator.get(), QString::fromLatin1(v.name) + suffix).isEmpty());
            // The time-out is the last verdict, so no further question is started before the
            // screen is popped.
            if (v.close != Close::timeOut) {
                click(find<QPushButton>(screen, "pattern_next"));
                ASSERT_TRUE(waitUntil([&] { return deciding(screen); }, 10000));
                pump();
            }
        }
        navigator->pop();
        pump();
    }
    // The return type is written out because a lambda that only throws would be deduced as
    // returning void, which does not fit the source's type.
    PatternQuizScreen::setQuestionSourceForTesting([]() -> ChartPatternQuiz { throw std::runtime_error("no"); });
    for (const Texts &t : languages) {
        SCOPED_TRACE(t.language);
        // The intervals play no part here: the question fails while the screen opens, so the error
        // can be checked at once.
        PatternQuizScreen *screen = open({1, 1, 1}, t.language);
        EXPECT_TRUE(screen->hasError());
        EXPECT_EQ(text(screen, "pattern_error_text"), u8(t.errorLine));
        EXPECT_EQ(find<QPushButton>(screen, "pattern_error_retry")->text(), u8(t.retry));
        EXPECT_FALSE(saveScreenshot(navigator.get(), QStringLiteral("pattern_error_") + QString::fromLatin1(t.language))
                         .isEmpty());
        navigator->pop();
    }
}
