#pragma once

#include "models/trading_sandbox/buy_sell_quiz.h"

#include <QList>

#include <array>

namespace chart_quiz {

class QuizRandom;

// Builds buy-or-sell questions from fixed candle recipes and random draws. Nothing is stored or
// numbered: each call builds a new series.
class BuySellQuizService final {
public:
    // The recipes in the order of the recipe list; the first sixteen always ask for one side, the last
    // four for either.
    enum class Recipe {
        supportBounce,
        higherLowTrend,
        doubleBottom,
        fallingWedge,
        oversoldReversal,
        brokenResistanceRetest,
        bullishFlag,
        inverseHeadShoulders,
        resistanceRejection,
        lowerHighTrend,
        doubleTop,
        risingWedge,
        overboughtReversal,
        brokenSupportRetest,
        bearishFlag,
        headShoulders,
        fakeBreakout,
        trendExhaustion,
        rangeBreakout,
        liquidityGrab,
    };
    static constexpr int recipeCount = 20;

    BuySellQuizService() = delete;

    // A question from a recipe drawn with even odds, from the service's own generator, on its instrument.
    static BuySellQuiz getRandomQuiz();
    static BuySellQuiz getRandomQuiz(QuizRandom &random);
    // A question of the given recipe in the recipes' own units (a series round 100 moving by fractions of one);
    // std::logic_error for a recipe that is not available.
    static BuySellQuiz generate(Recipe recipe, QuizRandom &random);
    // The question on its labelled instrument: its decision candle closes at a price drawn from where the
    // instrument trades, and every move is sized to the instrument's volatility over the question's time
    // frame (one unit of a recipe is a typical day's range scaled by the square root of the candle's share
    // of a day), rounded to the instrument's quoting digits. One draw.
    static BuySellQuiz onInstrument(BuySellQuiz quiz, QuizRandom &random);
    // The recipes getRandomQuiz draws among, in list order.
    static const QList<Recipe> &availableRecipes();

    // How the range breakout picks each candle of its range from the running price p.
    enum class RangeStep { falling, rising, sideways };
    static RangeStep rangeStepAt(double p, double top, double bottom);

    // The guards that keep a figure's last swing inside the figure.
    // Rising wedge: a third swing ending under L2 + 0.4 restarts at L2 + 0.7.
    static double risingWedgeThirdSwing(double end, double secondLow);
    // Falling wedge: one ending over H2 - 0.3 restarts at H2 - 0.6.
    static double fallingWedgeThirdSwing(double end, double secondHigh);
    // Lower-high trend: a rebound topping over H1 - 0.8 is capped at H1 - 1.2.
    static double lowerHighTop(double top, double firstHigh);
    // Higher-low trend: a pullback ending under L1 + 0.8 is lifted to L1 + 1.2 plus a noise, drawn only then.
    static double higherLowPullback(double end, double firstLow, QuizRandom &random);
    // Whether a flag step with the uniform draw u gives a rising candle.
    static bool flagStepRises(double u, bool risingTrend);

private:
    class Series;
    using Generator = BuySellQuiz (*)(QuizRandom &);

    static const std::array<Generator, recipeCount> &_allGenerators();
    static QuizRandom &_random();

    static double _randomBasePrice(QuizRandom &random);
    static double _randomMove(QuizRandom &random);
    static double _smallNoise(QuizRandom &random);
    static QString _randomSymbol(QuizRandom &random);
    static QuizTimeframe _randomTimeframe(QuizRandom &random);
    static QuizCandle _bullishCandle(QuizRandom &random, double open, double body);
    static QuizCandle _bearishCandle(QuizRandom &random, double open, double body);
    static QuizCandle _dojiCandle(QuizRandom &random, double price);

    static BuySellQuiz _generateAdvancedSupportBounce(QuizRandom &random);
    static BuySellQuiz _generateAdvancedHigherLowTrend(QuizRandom &random);
    static BuySellQuiz _generateAdvancedDoubleBottom(QuizRandom &random);
    static BuySellQuiz _generateAdvancedFallingWedge(QuizRandom &random);
    static BuySellQuiz _generateAdvancedOversoldReversal(QuizRandom &random);
    static BuySellQuiz _generateAdvancedBrokenResistanceRetest(QuizRandom &random);
    static BuySellQuiz _generateAdvancedBullishFlag(QuizRandom &random);
    static BuySellQuiz _generateAdvancedInverseHeadShoulders(QuizRandom &random);
    static BuySellQuiz _generateAdvancedResistanceRejection(QuizRandom &random);
    static BuySellQuiz _generateAdvancedLowerHighTrend(QuizRandom &random);
    static BuySellQuiz _generateAdvancedDoubleTop(QuizRandom &random);
    static BuySellQuiz _generateAdvancedRisingWedge(QuizRandom &random);
    static BuySellQuiz _generateAdvancedOverboughtReversal(QuizRandom &random);
    static BuySellQuiz _generateAdvancedBrokenSupportRetest(QuizRandom &random);
    static BuySellQuiz _generateAdvancedBearishFlag(QuizRandom &random);
    static BuySellQuiz _generateAdvancedHeadShoulders(QuizRandom &random);
    static BuySellQuiz _headShoulders(QuizRandom &random, bool inverse);
    static BuySellQuiz _generateAdvancedFakeBreakout(QuizRandom &random);
    static BuySellQuiz _generateAdvancedTrendExhaustion(QuizRandom &random);
    static BuySellQuiz _generateAdvancedRangeBreakout(QuizRandom &random);
    static BuySellQuiz _generateAdvancedLiquidityGrab(QuizRandom &random);
};

} // namespace chart_quiz
