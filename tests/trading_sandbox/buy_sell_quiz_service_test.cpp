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
    // Each recipe (and each side of a two-sided one) has texts of its own, so the text tells the recipe.
    std::map<QString, int> recipeOf;
    SeededQuizRandom probe(7);
    for (int r = 0; r < BuySellQuizService::recipeCount; ++r) {
        for (int i = 0; i < 16; ++i)
            recipeOf[BuySellQuizService::generate(Recipe(r), probe).explanation] = r;
    }
    ASSERT_EQ(recipeOf.size(), 16u + 2 * 4);

    SeededQuizRandom random(84);
    std::map<int, int> byRecipe;
    int buys = 0;
    const int questions = 10000;
    for (int q = 0; q < questions; ++q) {
        const BuySellQuiz quiz = BuySellQuizService::getRandomQuiz(random);
        for (const QuizCandle &candle : quiz.candles)
            ASSERT_TRUE(isValid(candle)) << q;
        const qsizetype outcome = quiz.candles.size() - quiz.revealCount;
        ASSERT_TRUE(outcome == 7 || outcome == 8) << q;
        ASSERT_FALSE(quiz.symbol.isEmpty());
        const auto found = recipeOf.find(quiz.explanation);
        ASSERT_NE(found, recipeOf.end()) << q;
        ++byRecipe[found->second];
        buys += quiz.isBuy;
    }
    EXPECT_EQ(int(byRecipe.size()), BuySellQuizService::recipeCount);
    const double expected = double(questions) / BuySellQuizService::recipeCount;
    for (const auto &[recipe, count] : byRecipe)
        EXPECT_NEAR(count, expected, 0.15 * expected) << recipe;
    EXPECT_NEAR(buys, questions / 2, 0.03 * questions);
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

TEST(BuySellQuizService, AllTwentyRecipesAreDrawn) {
    QList<Recipe> expected;
    for (int r = 0; r < BuySellQuizService::recipeCount; ++r)
        expected << Recipe(r);
    EXPECT_EQ(BuySellQuizService::availableRecipes(), expected);
}

// Counts, decision point, side, scenario and texts of each one-sided recipe under seeded draws; the outcome
// runs candle by candle in the answer's direction.
TEST(BuySellRecipes, OneSidedRecipesAsTabled) {
    struct Row {
        Recipe recipe;
        int count;
        int revealCount; // the falling wedge may add one candle to both
        bool isBuy;
        ScenarioType type;
        const char16_t *explanationStart;
        const char16_t *explanationEnStart;
    };
    const Row rows[] = {
        {Recipe::headShoulders, 45, 38, false, ScenarioType::trendReversal, u"Widać trzy szczyty",
         u"You can see three peaks"},
        {Recipe::inverseHeadShoulders, 45, 38, true, ScenarioType::trendReversal, u"Widać trzy dołki",
         u"You can see three lows"},
        {Recipe::doubleTop, 48, 41, false, ScenarioType::breakoutDown, u"Widać dwa szczyty", u"You can see two peaks"},
        {Recipe::doubleBottom, 48, 41, true, ScenarioType::breakoutUp, u"Widać dwa dołki", u"You can see two lows"},
        {Recipe::risingWedge, 49, 42, false, ScenarioType::breakoutDown, u"Widać zbieżne linie - cena tworzy wyższe",
         u"You can see converging lines - price is making higher"},
        {Recipe::fallingWedge, 47, 40, true, ScenarioType::breakoutUp, u"Widać zbieżne linie - cena tworzy niższe",
         u"You can see converging lines - price is making lower"},
        {Recipe::bearishFlag, 37, 29, false, ScenarioType::trendContinuation, u"Widać silny ruch spadkowy",
         u"You can see a strong downward move"},
        {Recipe::bullishFlag, 37, 29, true, ScenarioType::trendContinuation, u"Widać silny ruch wzrostowy",
         u"You can see a strong upward move"},
        {Recipe::brokenSupportRetest, 45, 38, false, ScenarioType::breakoutDown,
         u"Cena wcześniej odbijała od poziomu jako wsparcia", u"Price previously bounced off this level as support"},
        {Recipe::brokenResistanceRetest, 45, 38, true, ScenarioType::breakoutUp,
         u"Cena wcześniej odbiła od poziomu jako oporu", u"Price previously bounced off this level as resistance"},
        {Recipe::overboughtReversal, 40, 32, false, ScenarioType::overbought, u"Widać serię silnych świec wzrostowych",
         u"You can see a series of strong bullish candles"},
        {Recipe::oversoldReversal, 40, 32, true, ScenarioType::oversold, u"Widać serię silnych świec spadkowych",
         u"You can see a series of strong bearish candles"},
        {Recipe::lowerHighTrend, 47, 39, false, ScenarioType::trendContinuation,
         u"Widać strukturę opadających szczytów", u"You can see a structure of declining highs"},
        {Recipe::higherLowTrend, 46, 38, true, ScenarioType::trendContinuation, u"Widać strukturę rosnących dołków",
         u"You can see a structure of rising lows"},
        {Recipe::resistanceRejection, 48, 41, false, ScenarioType::resistanceRejection,
         u"Na wykresie widać poziom, który trzykrotnie zatrzymał wzrosty",
         u"The chart shows a level that stopped rises"},
        {Recipe::supportBounce, 51, 44, true, ScenarioType::supportBounce,
         u"Na wykresie widać poziom (przerywana linia)", u"The chart shows a level (dashed line)"},
    };
    for (const Row &row : rows) {
        for (std::uint64_t seed = 1; seed <= 40; ++seed) {
            SCOPED_TRACE(testing::Message() << "recipe " << int(row.recipe) << " seed " << seed);
            SeededQuizRandom random(seed);
            const BuySellQuiz quiz = BuySellQuizService::generate(row.recipe, random);
            const int extra = row.recipe == Recipe::fallingWedge ? int(quiz.candles.size()) - row.count : 0;
            ASSERT_TRUE(extra == 0 || extra == 1);
            EXPECT_EQ(quiz.candles.size(), row.count + extra);
            EXPECT_EQ(quiz.revealCount, row.revealCount + extra);
            EXPECT_EQ(quiz.isBuy, row.isBuy);
            EXPECT_EQ(quiz.scenarioType, row.type);
            EXPECT_TRUE(quiz.explanation.startsWith(QString::fromUtf16(row.explanationStart)));
            EXPECT_TRUE(quiz.explanationEn.startsWith(QString::fromUtf16(row.explanationEnStart)));
            const qsizetype outcome = quiz.candles.size() - quiz.revealCount;
            EXPECT_TRUE(outcome == 7 || outcome == 8);
            for (qsizetype i = quiz.revealCount; i < quiz.candles.size(); ++i) {
                const QuizCandle &c = quiz.candles.at(i);
                EXPECT_EQ(c.close > c.open, row.isBuy) << i;
                if (i > quiz.revealCount) {
                    const double before = quiz.candles.at(i - 1).open;
                    EXPECT_EQ(c.open > before, row.isBuy) << i;
                    EXPECT_NE(c.open, before) << i;
                }
            }
        }
    }
}

// The guards at and just past their bounds: a value exactly at a bound stays.
TEST(BuySellRecipes, FigureGuardsKeepValuesAtTheirBounds) {
    const double level = 100.0;
    EXPECT_EQ(BuySellQuizService::lowerHighTop(level - 0.8, level), level - 0.8);
    EXPECT_EQ(BuySellQuizService::lowerHighTop(std::nextafter(level - 0.8, 1e9), level), level - 1.2);
    EXPECT_EQ(BuySellQuizService::lowerHighTop(level - 2, level), level - 2);
    EXPECT_EQ(BuySellQuizService::risingWedgeThirdSwing(level + 0.4, level), level + 0.4);
    EXPECT_EQ(BuySellQuizService::risingWedgeThirdSwing(std::nextafter(level + 0.4, 0.0), level), level + 0.7);
    EXPECT_EQ(BuySellQuizService::fallingWedgeThirdSwing(level - 0.3, level), level - 0.3);
    EXPECT_EQ(BuySellQuizService::fallingWedgeThirdSwing(std::nextafter(level - 0.3, 1e9), level), level - 0.6);
    EXPECT_FALSE(BuySellQuizService::flagStepRises(0.4, false));
    EXPECT_TRUE(BuySellQuizService::flagStepRises(std::nextafter(0.4, 1.0), false));
    EXPECT_FALSE(BuySellQuizService::flagStepRises(0.4, true));
    EXPECT_TRUE(BuySellQuizService::flagStepRises(std::nextafter(0.4, 0.0), true));

    // The higher-low floor draws its noise only when it lifts, and lands from L1 + 1.125 up to L1 + 1.275.
    ScriptedQuizRandom none({});
    EXPECT_EQ(BuySellQuizService::higherLowPullback(level + 0.8, level, none), level + 0.8);
    EXPECT_EQ(none.consumed(), 0);
    ScriptedQuizRandom lowest({0.0});
    EXPECT_DOUBLE_EQ(BuySellQuizService::higherLowPullback(level + 0.5, level, lowest), level + 1.125);
    EXPECT_EQ(lowest.consumed(), 1);
    ScriptedQuizRandom highest({0.999999});
    const double top = BuySellQuizService::higherLowPullback(std::nextafter(level + 0.8, 0.0), level, highest);
    EXPECT_LT(top, level + 1.275);
    EXPECT_GT(top, level + 1.2749);
}

// The guards inside the recipes, reached with scripted draws: every draw `rest` except those set at the given
// indexes (draw 0 is the base price).
TEST(BuySellRecipes, GuardsActInsideTheRecipes) {
    const auto script = [](double rest, std::initializer_list<std::pair<int, double>> set) {
        QList<double> draws(140, rest);
        for (const auto &[index, value] : set)
            draws[index] = value;
        return ScriptedQuizRandom(draws, rest);
    };
    {
        // Falling wedge: the smallest moves leave the breakout above the turn (one candle), the largest under it.
        ScriptedQuizRandom small({}, 0.0);
        const BuySellQuiz one = BuySellQuizService::generate(Recipe::fallingWedge, small);
        EXPECT_EQ(one.candles.size(), 47);
        EXPECT_EQ(one.revealCount, 40);
        ScriptedQuizRandom large({}, 0.999);
        const BuySellQuiz two = BuySellQuizService::generate(Recipe::fallingWedge, large);
        EXPECT_EQ(two.candles.size(), 48);
        EXPECT_EQ(two.revealCount, 41);
        EXPECT_DOUBLE_EQ(two.candles.at(38).open, two.candles.at(37).close);
        EXPECT_NEAR(two.candles.at(38).close - two.candles.at(38).open, 0.4, 1e-9);
    }
    {
        // Rising wedge: a shallow second swing (its drifts, draws 54, 58, 62, at the smallest) and a deep third
        // one (draws 90 to 102 at the largest) end the third swing under L2 + 0.4: the turn starts at L2 + 0.7.
        ScriptedQuizRandom deep =
            script(0.5, {{54, 0.0}, {58, 0.0}, {62, 0.0}, {90, 0.999}, {94, 0.999}, {98, 0.999}, {102, 0.999}});
        const BuySellQuiz reset = BuySellQuizService::generate(Recipe::risingWedge, deep);
        const double low2 = reset.candles.at(17).open;
        EXPECT_DOUBLE_EQ(reset.candles.at(28).open, low2 + 0.7);
        ScriptedQuizRandom even({}, 0.5);
        const BuySellQuiz kept = BuySellQuizService::generate(Recipe::risingWedge, even);
        EXPECT_GT(kept.candles.at(28).open, kept.candles.at(17).open + 0.4);
        EXPECT_NE(kept.candles.at(28).open, kept.candles.at(17).open + 0.7);
    }
    {
        // Lower-high trend: a shallow first rebound (draws 64 to 76 smallest) and a strong second one (draws
        // 110 to 126 largest) would top above H1 - 0.8; the top is H1 - 1.2 and its wick stays under H1.
        ScriptedQuizRandom capped = script(0.5, {{64, 0.0},
                                                 {68, 0.0},
                                                 {72, 0.0},
                                                 {76, 0.0},
                                                 {110, 0.999},
                                                 {114, 0.999},
                                                 {118, 0.999},
                                                 {122, 0.999},
                                                 {126, 0.999}});
        const BuySellQuiz quiz = BuySellQuizService::generate(Recipe::lowerHighTrend, capped);
        const double high1 = quiz.candles.at(18).open;
        EXPECT_DOUBLE_EQ(quiz.candles.at(34).open, high1 - 1.2);
        EXPECT_LT(quiz.candles.at(34).high, high1);
    }
    {
        // Flags: the first flag step's uniform draw is draw 67; exactly 0.4 gives a falling candle in both.
        for (const Recipe recipe : {Recipe::bearishFlag, Recipe::bullishFlag}) {
            for (const double u : {0.4, 0.39, 0.41}) {
                ScriptedQuizRandom random = script(0.5, {{67, u}});
                const QuizCandle &step = BuySellQuizService::generate(recipe, random).candles.at(17);
                const bool rises = recipe == Recipe::bearishFlag ? u > 0.4 : u < 0.4;
                EXPECT_EQ(step.close > step.open, rises) << int(recipe) << " " << u;
            }
        }
    }
}

// A question's prices are those of its instrument: every price lies where the instrument trades, one-minute
// candles are a few hundredths of a percent for currencies (a few tenths at most elsewhere), and a question
// on a longer time frame moves more than one on M1.
TEST(BuySellQuizService, PricesFitTheLabelledInstrument) {
    struct Band {
        double low;
        double high;
        bool currencyPair;
    };
    const std::map<QString, Band> bands = {
        {QStringLiteral("EUR/USD"), {0.9, 1.4, true}},   {QStringLiteral("GBP/USD"), {1.0, 1.6, true}},
        {QStringLiteral("USD/JPY"), {100, 200, true}},   {QStringLiteral("AUD/USD"), {0.5, 0.85, true}},
        {QStringLiteral("USD/CAD"), {1.15, 1.6, true}},  {QStringLiteral("Gold"), {1200, 5000, false}},
        {QStringLiteral("Silver"), {12, 60, false}},     {QStringLiteral("BTC/USD"), {15000, 250000, false}},
        {QStringLiteral("ETH/USD"), {700, 9000, false}}, {QStringLiteral("S&P 500"), {3000, 9000, false}},
        {QStringLiteral("NZD/USD"), {0.45, 0.8, true}},  {QStringLiteral("EUR/GBP"), {0.7, 1.0, true}},
        {QStringLiteral("USD/CHF"), {0.7, 1.1, true}},   {QStringLiteral("XRP/USD"), {0.15, 6, false}},
        {QStringLiteral("SOL/USD"), {20, 1000, false}},
    };
    SeededQuizRandom random(114);
    std::map<QuizTimeframe, std::pair<double, int>> swingByTimeframe;
    std::map<QString, int> bySymbol;
    for (int q = 0; q < 3000; ++q) {
        const BuySellQuiz quiz = BuySellQuizService::getRandomQuiz(random);
        const auto band = bands.find(quiz.symbol);
        ASSERT_NE(band, bands.end()) << quiz.symbol.toStdString();
        ++bySymbol[quiz.symbol];
        SCOPED_TRACE(testing::Message() << "question " << q << " " << quiz.symbol.toStdString() << " "
                                        << timeframeLabel(quiz.timeframe).toStdString());
        double lowest = quiz.candles.front().low;
        double highest = quiz.candles.front().high;
        for (const QuizCandle &c : quiz.candles) {
            ASSERT_TRUE(isValid(c));
            ASSERT_GE(c.low, band->second.low);
            ASSERT_LE(c.high, band->second.high);
            lowest = std::min(lowest, c.low);
            highest = std::max(highest, c.high);
            if (quiz.timeframe == QuizTimeframe::m1)
                ASSERT_LT((c.high - c.low) / c.close, band->second.currencyPair ? 0.001 : 0.01);
        }
        const double swing = highest / lowest - 1;
        if (quiz.timeframe == QuizTimeframe::m1)
            ASSERT_LT(swing, band->second.currencyPair ? 0.01 : 0.05);
        auto &[sum, count] = swingByTimeframe[quiz.timeframe];
        sum += swing;
        ++count;
    }
    EXPECT_EQ(bySymbol.size(), bands.size());
    const auto meanSwing = [&](QuizTimeframe t) {
        return swingByTimeframe[t].first / swingByTimeframe[t].second;
    };
    EXPECT_LT(meanSwing(QuizTimeframe::m1), meanSwing(QuizTimeframe::h1));
    EXPECT_LT(meanSwing(QuizTimeframe::h1), meanSwing(QuizTimeframe::d1));
}

// The second bounce of the broken support retest reaches for the support with its lower wick, the second
// rejection of the broken resistance retest for the resistance with its upper wick, as the question's text
// tells: where the walk before it already went past that level, the wick keeps the length it has with the
// walk ending at the level instead of vanishing into the body.
TEST(BuySellRecipes, RetestCandlesKeepTheWickTheirTextDescribes) {
    int pastTheLevel = 0;
    for (std::uint64_t seed = 1; seed <= 1000; ++seed) {
        for (const Recipe recipe : {Recipe::brokenSupportRetest, Recipe::brokenResistanceRetest}) {
            SCOPED_TRACE(testing::Message() << "recipe " << int(recipe) << " seed " << seed);
            SeededQuizRandom random(seed);
            const BuySellQuiz quiz = BuySellQuizService::generate(recipe, random);
            const QuizCandle &c = quiz.candles.at(18);
            ASSERT_TRUE(isValid(c));
            if (recipe == Recipe::brokenSupportRetest) {
                const double support = quiz.candles.at(6).open - 0.5;
                const double bodyLow = std::min(c.open, c.close);
                EXPECT_DOUBLE_EQ(c.high, c.open + 0.2);
                EXPECT_DOUBLE_EQ(c.close, c.open + 0.1);
                EXPECT_DOUBLE_EQ(c.low, std::min(support - 0.15, bodyLow - 0.15));
                pastTheLevel += c.open < support - 0.15;
            } else {
                const double resistance = quiz.candles.at(6).open + 0.5;
                const double bodyHigh = std::max(c.open, c.close);
                EXPECT_DOUBLE_EQ(c.low, c.open - 0.2);
                EXPECT_DOUBLE_EQ(c.close, c.open - 0.1);
                EXPECT_DOUBLE_EQ(c.high, std::max(resistance + 0.2, bodyHigh + 0.2));
                pastTheLevel += c.open > resistance + 0.2;
            }
        }
    }
    // Both kinds come up often: about three sell questions in ten and one buy question in five.
    EXPECT_GT(pastTheLevel, 300);
}
