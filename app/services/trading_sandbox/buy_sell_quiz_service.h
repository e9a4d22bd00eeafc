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
    // The recipes in the order of the recipe list; the last four ask for either side.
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

    // A question from a recipe drawn with even odds, from the service's own generator.
    static BuySellQuiz getRandomQuiz();
    static BuySellQuiz getRandomQuiz(QuizRandom &random);
    // A question of the given recipe; std::logic_error for a recipe that is not available.
    static BuySellQuiz generate(Recipe recipe, QuizRandom &random);
    // The recipes getRandomQuiz draws among, in list order.
    static const QList<Recipe> &availableRecipes();

    // How the range breakout picks each candle of its range from the running price p.
    enum class RangeStep { falling, rising, sideways };
    static RangeStep rangeStepAt(double p, double top, double bottom);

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

    static BuySellQuiz _generateAdvancedFakeBreakout(QuizRandom &random);
    static BuySellQuiz _generateAdvancedTrendExhaustion(QuizRandom &random);
    static BuySellQuiz _generateAdvancedRangeBreakout(QuizRandom &random);
    static BuySellQuiz _generateAdvancedLiquidityGrab(QuizRandom &random);
};

} // namespace chart_quiz
