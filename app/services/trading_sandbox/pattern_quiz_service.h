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

    // A question of a pattern drawn with even odds among the available ones, from the service's own generator.
    static ChartPatternQuiz getRandomQuiz();
    static ChartPatternQuiz getRandomQuiz(QuizRandom &random);
    // A question of the given pattern; std::logic_error for a pattern that has no generator.
    static ChartPatternQuiz generate(ChartPatternType type, QuizRandom &random);
    // The patterns getRandomQuiz draws among, in declaration order.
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
