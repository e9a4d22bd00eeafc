#pragma once

#include "models/trading_sandbox/chart_pattern.h"
#include "services/trading_sandbox/quiz_random.h"

#include <QList>

#include <array>

namespace chart_quiz {

// Builds pattern-recognition questions: a random context, usually a trend leg, one drawn figure or
// candlestick pattern and the candles that followed it. Nothing is stored or numbered.
class PatternQuizService final {
public:
    PatternQuizService() = delete;

    // A question of a pattern drawn with even odds among the forty, from the service's own generator.
    static ChartPatternQuiz getRandomQuiz();
    static ChartPatternQuiz getRandomQuiz(QuizRandom &random);
    // A question of the given pattern; std::logic_error for a pattern that has no generator.
    static ChartPatternQuiz generate(ChartPatternType type, QuizRandom &random);
    // The patterns that have a generator, in declaration order: the first forty.
    static const QList<ChartPatternType> &availablePatterns();

    // The correct pattern and one other value of all 45, in random order.
    static QList<ChartPatternType> _generateOptions(ChartPatternType correct, QuizRandom &random);

    // A loop of k plus draw(n) passes whose bound is drawn afresh before every pass, the first k included:
    // before pass i it stops once i >= k + draw(n). Answers the number of passes.
    template <typename Pass> static int _redrawnLoop(QuizRandom &random, int k, int n, Pass &&pass) {
        int i = 0;
        while (i < k + random.nextInt(n)) {
            pass();
            ++i;
        }
        return i;
    }

private:
    class Series;
    using Generator = ChartPatternQuiz (*)(QuizRandom &);

    static const std::array<Generator, 40> &_allGenerators();
    static QuizRandom &_random();

    // The building blocks every generator shares; each makes its draws in the order written.
    static double _randomBasePrice(QuizRandom &random);
    static int _randomContextLength(QuizRandom &random);
    static int _randomTrendLength(QuizRandom &random);
    static double _randomBodySize(QuizRandom &random);
    static double _randomMove(QuizRandom &random);
    static QList<QuizCandle> _generateContext(QuizRandom &random, int count, double startPrice);
    static QList<QuizCandle> _generateTrend(QuizRandom &random, int count, bool up, double startPrice,
                                            double strength = 1.0);
    static QuizCandle _bullishCandle(QuizRandom &random, double open, double body);
    static QuizCandle _bearishCandle(QuizRandom &random, double open, double body);
    static QuizCandle _dojiCandle(QuizRandom &random, double price);
    static QuizCandle _smallCandle(QuizRandom &random, bool bullish, double price);

    static ChartPatternQuiz _generateDoubleTop(QuizRandom &random);
    static ChartPatternQuiz _generateDoubleBottom(QuizRandom &random);
    static ChartPatternQuiz _generateTripleTop(QuizRandom &random);
    static ChartPatternQuiz _generateTripleBottom(QuizRandom &random);
    static ChartPatternQuiz _generateHeadAndShoulders(QuizRandom &random);
    static ChartPatternQuiz _generateInverseHeadAndShoulders(QuizRandom &random);
    static ChartPatternQuiz _generateRoundingTop(QuizRandom &random);
    static ChartPatternQuiz _generateRoundingBottom(QuizRandom &random);
    static ChartPatternQuiz _generateBullishFlag(QuizRandom &random);
    static ChartPatternQuiz _generateBearishFlag(QuizRandom &random);
    static ChartPatternQuiz _generateBullishPennant(QuizRandom &random);
    static ChartPatternQuiz _generateBearishPennant(QuizRandom &random);
    static ChartPatternQuiz _generateAscendingTriangle(QuizRandom &random);
    static ChartPatternQuiz _generateDescendingTriangle(QuizRandom &random);
    static ChartPatternQuiz _generateSymmetricalTriangle(QuizRandom &random);
    static ChartPatternQuiz _generateRisingWedge(QuizRandom &random);
    static ChartPatternQuiz _generateFallingWedge(QuizRandom &random);
    static ChartPatternQuiz _generateBullishRectangle(QuizRandom &random);
    static ChartPatternQuiz _generateBearishRectangle(QuizRandom &random);
    static ChartPatternQuiz _generateCupAndHandle(QuizRandom &random);
    static ChartPatternQuiz _generateInverseCupAndHandle(QuizRandom &random);
    static ChartPatternQuiz _generateAscendingChannel(QuizRandom &random);
    static ChartPatternQuiz _generateDescendingChannel(QuizRandom &random);

    // Each mirrored pair of figures is built once; `mirrored` turns it upside down (rising and falling
    // exchanged, every offset negated), with counts, factors and the order of the draws unchanged.
    static ChartPatternQuiz _doubleFigure(QuizRandom &random, bool mirrored);
    static ChartPatternQuiz _tripleFigure(QuizRandom &random, bool mirrored);
    static ChartPatternQuiz _headAndShouldersFigure(QuizRandom &random, bool mirrored);
    static ChartPatternQuiz _roundingFigure(QuizRandom &random, bool mirrored);
    static ChartPatternQuiz _flagFigure(QuizRandom &random, bool mirrored);
    static ChartPatternQuiz _pennantFigure(QuizRandom &random, bool mirrored);
    static ChartPatternQuiz _triangleFigure(QuizRandom &random, bool mirrored);
    static ChartPatternQuiz _rectangleFigure(QuizRandom &random, bool mirrored);
    static ChartPatternQuiz _cupFigure(QuizRandom &random, bool mirrored);
    static ChartPatternQuiz _channelFigure(QuizRandom &random, bool mirrored);

    static ChartPatternQuiz _generateDoji(QuizRandom &random);
    static ChartPatternQuiz _generateDragonflyDoji(QuizRandom &random);
    static ChartPatternQuiz _generateGravestoneDoji(QuizRandom &random);
    static ChartPatternQuiz _generateHammer(QuizRandom &random);
    static ChartPatternQuiz _generateInvertedHammer(QuizRandom &random);
    static ChartPatternQuiz _generateShootingStar(QuizRandom &random);
    static ChartPatternQuiz _generateHangingMan(QuizRandom &random);
    static ChartPatternQuiz _generateBullishEngulfing(QuizRandom &random);
    static ChartPatternQuiz _generateBearishEngulfing(QuizRandom &random);
    static ChartPatternQuiz _generateMorningStar(QuizRandom &random);
    static ChartPatternQuiz _generateEveningStar(QuizRandom &random);
    static ChartPatternQuiz _generateThreeWhiteSoldiers(QuizRandom &random);
    static ChartPatternQuiz _generateThreeBlackCrows(QuizRandom &random);
    static ChartPatternQuiz _generateTweezerTop(QuizRandom &random);
    static ChartPatternQuiz _generateTweezerBottom(QuizRandom &random);
    static ChartPatternQuiz _generatePiercingLine(QuizRandom &random);
    static ChartPatternQuiz _generateDarkCloudCover(QuizRandom &random);
};

} // namespace chart_quiz
