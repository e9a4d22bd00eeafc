#include "services/trading_sandbox/buy_sell_quiz_service.h"
#include "services/trading_sandbox/quiz_random.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <map>

using namespace chart_quiz;
using Recipe = BuySellQuizService::Recipe;

namespace {

constexpr double buyDraw = 0.2;  // nextBool() true: the buy side
constexpr double sellDraw = 0.7; // nextBool() false: the sell side

// The base price draw, the side draw, then the given draws; seeded draws after them.
class PrefixedRandom final : public QuizRandom {
public:
    PrefixedRandom(QList<double> prefix, std::uint64_t seed) : _prefix(std::move(prefix)), _rest(seed) {}
    double nextDouble() override { return _next < _prefix.size() ? _prefix.at(_next++) : _rest.nextDouble(); }

private:
    QList<double> _prefix;
    qsizetype _next = 0;
    SeededQuizRandom _rest;
};

bool isValid(const QuizCandle &c) {
    return c.high >= std::max(c.open, c.close) && c.low <= std::min(c.open, c.close);
}

double startOf(double baseDraw, double lift) {
    return 80 + 40 * baseDraw + lift;
}

} // namespace

TEST(QuizRandom, SeededDrawsAreTheSameEverywhere) {
    // The standard fixes the 10000th output of a default-seeded 64-bit Mersenne twister.
    SeededQuizRandom random(5489);
    for (int i = 0; i < 9999; ++i)
        random.nextDouble();
    EXPECT_EQ(random.nextDouble(), double(9981545732273789042ULL >> 11) * 0x1.0p-53);

    ScriptedQuizRandom scripted({0.0, 0.999, 0.5, 0.49999, 0.5}, 0.25);
    EXPECT_EQ(scripted.nextInt(20), 0);
    EXPECT_EQ(scripted.nextInt(20), 19);
    EXPECT_EQ(scripted.nextInt(2), 1);
    EXPECT_TRUE(scripted.nextBool());
    EXPECT_FALSE(scripted.nextBool());
    EXPECT_EQ(scripted.nextDouble(), 0.25);
    EXPECT_EQ(scripted.consumed(), 6);
    EXPECT_THROW(ScriptedQuizRandom({1.0}), std::invalid_argument);
    EXPECT_THROW(ScriptedQuizRandom({-0.1}), std::invalid_argument);
    EXPECT_THROW(scripted.nextInt(0), std::invalid_argument);
}

// Counts, decision point, side, scenario and texts of each two-sided recipe on both sides, under
// scripted draws (every draw after the side at 0.5).
TEST(BuySellRecipes, TwoSidedRecipesOnBothSides) {
    struct Row {
        Recipe recipe;
        bool isBuy;
        int count; // 0: the range breakout, whose length varies
        int revealCount;
        ScenarioType type;
        const char16_t *explanationStart;
        const char16_t *explanationEnStart;
    };
    const Row rows[] = {
        {Recipe::liquidityGrab, false, 39, 32, ScenarioType::resistanceRejection, u"Świeca przebija szczyt knotem",
         u"The candle breaks through the high"},
        {Recipe::liquidityGrab, true, 39, 32, ScenarioType::supportBounce, u"Świeca przebija dołek knotem",
         u"The candle breaks through the low"},
        {Recipe::trendExhaustion, false, 42, 35, ScenarioType::trendReversal,
         u"Widać, że każda kolejna świeca wzrostowa", u"You can see that each successive bullish candle"},
        {Recipe::trendExhaustion, true, 42, 35, ScenarioType::trendReversal, u"Widać, że każda kolejna świeca spadkowa",
         u"You can see that each successive bearish candle"},
        {Recipe::fakeBreakout, false, 46, 39, ScenarioType::resistanceRejection, u"Cena przebiła opór",
         u"Price broke through resistance"},
        {Recipe::fakeBreakout, true, 46, 39, ScenarioType::supportBounce, u"Cena przebiła wsparcie",
         u"Price broke through support"},
        {Recipe::rangeBreakout, false, 0, 0, ScenarioType::breakoutDown, u"Cena poruszała się w zakresie",
         u"Price was moving in a range"},
        {Recipe::rangeBreakout, true, 0, 0, ScenarioType::breakoutUp, u"Cena poruszała się w zakresie",
         u"Price was moving in a range"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(int(row.recipe) * 2 + row.isBuy);
        ScriptedQuizRandom random({0.5, row.isBuy ? buyDraw : sellDraw});
        const BuySellQuiz quiz = BuySellQuizService::generate(row.recipe, random);
        if (row.count) {
            EXPECT_EQ(quiz.candles.size(), row.count);
            EXPECT_EQ(quiz.revealCount, row.revealCount);
        } else {
            EXPECT_EQ(quiz.revealCount, quiz.candles.size() - 7);
        }
        EXPECT_EQ(quiz.isBuy, row.isBuy);
        EXPECT_EQ(quiz.scenarioType, row.type);
        EXPECT_TRUE(quiz.explanation.startsWith(QString::fromUtf16(row.explanationStart)));
        EXPECT_TRUE(quiz.explanationEn.startsWith(QString::fromUtf16(row.explanationEnStart)));
        // The last two draws give the labels: floor(0.5 × 7) = 3 and floor(0.5 × 15) = 7.
        EXPECT_EQ(quiz.timeframe, QuizTimeframe::m30);
        EXPECT_EQ(quiz.symbol, QStringLiteral("BTC/USD"));
        // The outcome runs in the answer's direction: it ends beyond the decision candle's close.
        const double decision = quiz.candles.at(quiz.revealCount - 1).close;
        const double end = quiz.candles.back().close;
        EXPECT_EQ(end > decision, row.isBuy);
    }
}

// With every draw at 0.5 the range walks down by 0.18 a candle, climbs 14 steps to the top, and falls
// 13 steps to the bottom: 32 + 14 + 13 candles shown, 7 more after them.
TEST(BuySellRecipes, RangeBreakoutPhasesFollowTheBounds) {
    ScriptedQuizRandom random({0.5, sellDraw});
    const BuySellQuiz quiz = BuySellQuizService::generate(Recipe::rangeBreakout, random);
    EXPECT_EQ(quiz.revealCount, 59);
    EXPECT_EQ(quiz.candles.size(), 66);
    const double start = startOf(0.5, 8);
    const double top = start + 3;
    const double bottom = start - 3;
    EXPECT_EQ(quiz.candles.at(24).high, top + 0.3);    // the top rejection after 10 + 14
    EXPECT_EQ(quiz.candles.at(41).low, bottom - 0.3);  // the bottom rejection after 3 + 13 more
    EXPECT_EQ(quiz.candles.at(58).open, bottom - 0.1); // the doji beyond the boundary, last shown
    EXPECT_EQ(quiz.candles.at(56).open, bottom + 0.6);

    using Step = BuySellQuizService::RangeStep;
    EXPECT_EQ(BuySellQuizService::rangeStepAt(bottom + 0.5, top, bottom), Step::sideways);
    EXPECT_EQ(BuySellQuizService::rangeStepAt(top - 0.5, top, bottom), Step::sideways);
    EXPECT_EQ(BuySellQuizService::rangeStepAt(std::nextafter(top - 0.5, 1e9), top, bottom), Step::falling);
    EXPECT_EQ(BuySellQuizService::rangeStepAt(std::nextafter(bottom + 0.5, 0.0), top, bottom), Step::rising);
}

// A range that drifts up to the top in its first ten candles leaves the climb empty; the fall to the
// bottom still takes at least one step.
TEST(BuySellRecipes, RangeBreakoutClimbMayBeEmptyFallNever) {
    QList<double> draws = {0.5, buyDraw};
    for (int i = 0; i < 10; ++i)
        draws << 0.0 << 0.5 << 0.5 << 0.5 << 0.999; // up, body, two wicks, the largest drift
    ScriptedQuizRandom random(draws);
    const BuySellQuiz quiz = BuySellQuizService::generate(Recipe::rangeBreakout, random);
    const double start = startOf(0.5, 8);
    EXPECT_EQ(quiz.candles.at(10).high, start + 3 + 0.3); // the top rejection straight after the range
    int bottomRejection = -1;
    for (int i = 0; i < quiz.candles.size(); ++i) {
        if (quiz.candles.at(i).low == start - 3 - 0.3)
            bottomRejection = i;
    }
    EXPECT_GE(bottomRejection, 10 + 1 + 3 + 1);
    EXPECT_EQ(quiz.revealCount, quiz.candles.size() - 7);
    EXPECT_EQ(quiz.candles.at(quiz.revealCount - 1).open, start + 3 + 0.1);
}

// The second doji sits 0.15 beyond the first peak (or trough) wherever the walk between them went, and the
// fixed candles after it are sound even when the walk ended beyond their level.
TEST(BuySellRecipes, FixedLevelsHoldWhereverTheWalkWent) {
    for (std::uint64_t seed = 1; seed <= 200; ++seed) {
        for (const bool isBuy : {false, true}) {
            PrefixedRandom random({0.5, isBuy ? buyDraw : sellDraw}, seed);
            const BuySellQuiz grab = BuySellQuizService::generate(Recipe::liquidityGrab, random);
            const double firstExtreme = grab.candles.at(6).open;
            ASSERT_EQ(grab.candles.at(16).open, isBuy ? firstExtreme - 0.15 : firstExtreme + 0.15);
            ASSERT_EQ(grab.candles.at(17).open, grab.candles.at(16).open);
            // The grab candle's wick reaches 1.0 beyond that level, or further when the walk already had.
            const QuizCandle &wick = grab.candles.at(28);
            if (isBuy)
                ASSERT_LE(wick.low, grab.candles.at(16).open - 1.0);
            else
                ASSERT_GE(wick.high, grab.candles.at(16).open + 1.0);
        }
    }
}

// With every draw at 0.5 the false breakout's walk ends 0.67 above the resistance R before the second test
// (p, R + 0.25, p - 0.25, p - 0.15): as given, its high would lie under its open and even under its low. The
// extremes are put in their places: the high at the body, the low at the lowest of the four prices.
TEST(BuySellRecipes, ImpossibleCandlesAreNormalised) {
    ScriptedQuizRandom random({0.5, sellDraw});
    const BuySellQuiz quiz = BuySellQuizService::generate(Recipe::fakeBreakout, random);
    const double resistance = quiz.candles.at(6).close;
    const QuizCandle &secondTest = quiz.candles.at(20);
    EXPECT_GT(secondTest.open, resistance + 0.25);
    EXPECT_EQ(secondTest.high, secondTest.open);
    EXPECT_EQ(secondTest.low, resistance + 0.25);
    EXPECT_DOUBLE_EQ(secondTest.close, secondTest.open - 0.15);
}

TEST(BuySellQuizService, SeededQuestionsAreSoundAndEvenlySpread) {
    SeededQuizRandom random(84);
    std::map<std::pair<int, bool>, int> byRecipeAndSide;
    int buys = 0;
    const int questions = 10000;
    for (int q = 0; q < questions; ++q) {
        const BuySellQuiz quiz = BuySellQuizService::getRandomQuiz(random);
        for (const QuizCandle &candle : quiz.candles)
            ASSERT_TRUE(isValid(candle)) << q;
        ASSERT_EQ(quiz.candles.size() - quiz.revealCount, 7);
        ASSERT_FALSE(quiz.symbol.isEmpty());
        // The scenario and the length tell the recipe.
        int recipe = -1;
        if (quiz.scenarioType == ScenarioType::trendReversal)
            recipe = int(Recipe::trendExhaustion);
        else if (quiz.scenarioType == ScenarioType::breakoutUp || quiz.scenarioType == ScenarioType::breakoutDown)
            recipe = int(Recipe::rangeBreakout);
        else if (quiz.candles.size() == 39)
            recipe = int(Recipe::liquidityGrab);
        else if (quiz.candles.size() == 46)
            recipe = int(Recipe::fakeBreakout);
        ASSERT_NE(recipe, -1);
        ++byRecipeAndSide[{recipe, quiz.isBuy}];
        buys += quiz.isBuy;
    }
    const int available = int(BuySellQuizService::availableRecipes().size());
    EXPECT_EQ(int(byRecipeAndSide.size()), 2 * available);
    const double expected = double(questions) / (2 * available);
    for (const auto &[key, count] : byRecipeAndSide)
        EXPECT_NEAR(count, expected, 0.15 * expected) << key.first << " " << key.second;
    EXPECT_NEAR(buys, questions / 2, 0.04 * questions);
}

TEST(BuySellQuizService, OneSeedOneSeries) {
    SeededQuizRandom a(2026), b(2026), c(2027);
    for (int i = 0; i < 20; ++i) {
        const BuySellQuiz first = BuySellQuizService::getRandomQuiz(a);
        const BuySellQuiz second = BuySellQuizService::getRandomQuiz(b);
        const BuySellQuiz other = BuySellQuizService::getRandomQuiz(c);
        EXPECT_EQ(first.candles, second.candles);
        EXPECT_EQ(first.symbol, second.symbol);
        EXPECT_EQ(first.timeframe, second.timeframe);
        EXPECT_NE(first.candles, other.candles);
    }
    // The service's own generator gives a new series every time.
    EXPECT_NE(BuySellQuizService::getRandomQuiz().candles, BuySellQuizService::getRandomQuiz().candles);
}

TEST(BuySellQuizService, RecipesNotYetAvailableAreRefused) {
    const QList<Recipe> expected = {Recipe::fakeBreakout, Recipe::trendExhaustion, Recipe::rangeBreakout,
                                    Recipe::liquidityGrab};
    EXPECT_EQ(BuySellQuizService::availableRecipes(), expected);
    ScriptedQuizRandom random({});
    EXPECT_THROW(BuySellQuizService::generate(Recipe::supportBounce, random), std::logic_error);
}
