#include "services/trading_sandbox/pattern_quiz_service.h"

#include <stdexcept>
#include <utility>

namespace chart_quiz {

// A question under construction: the running price and the candles so far.
class PatternQuizService::Series final {
public:
    explicit Series(QuizRandom &random) : random(random) { candles.reserve(48); }

    QuizRandom &random;
    double price = 0;
    QList<QuizCandle> candles;

    void add(const QuizCandle &candle) { candles.append(candle); }
    void addAll(const QList<QuizCandle> &more) {
        candles.append(more);
        if (!more.isEmpty())
            price = more.back().close;
    }

    // The usual start: a context lifted above the base, then a leg of k + draw(n) candles drawn once.
    void start(double lift, bool up, int k, int n) {
        const double base = _randomBasePrice(random);
        addAll(_generateContext(random, _randomContextLength(random), base + lift));
        leg(up, k, n);
    }
    void leg(bool up, int k, int n) {
        const int length = k + random.nextInt(n);
        addAll(_generateTrend(random, length, up, price));
    }

    // Rising or falling steps from `from`: the next candle opens where a second move took the price, not at
    // the close.
    void steps(double from, bool rising, double k, int count, int n) {
        price = from;
        _redrawnLoop(random, count, n, [&] {
            const double body = _randomMove(random) * k;
            add(rising ? _bullishCandle(random, price, body) : _bearishCandle(random, price, body));
            const double move = _randomMove(random) * k;
            price += rising ? move : -move;
        });
    }

    ChartPatternQuiz finish(ChartPatternType type, int revealCount, const char16_t *hint, const char16_t *hintEn) {
        ChartPatternQuiz quiz;
        quiz.correctPattern = type;
        quiz.options = _generateOptions(type, random);
        quiz.candles = std::move(candles);
        quiz.revealCount = revealCount;
        quiz.hint = QString::fromUtf16(hint);
        quiz.hintEn = QString::fromUtf16(hintEn);
        return quiz;
    }
};

ChartPatternQuiz PatternQuizService::getRandomQuiz() {
    return getRandomQuiz(_random());
}

ChartPatternQuiz PatternQuizService::getRandomQuiz(QuizRandom &random) {
    const QList<ChartPatternType> &patterns = availablePatterns();
    return generate(patterns.at(random.nextInt(int(patterns.size()))), random);
}

ChartPatternQuiz PatternQuizService::generate(ChartPatternType type, QuizRandom &random) {
    const int index = int(type);
    const Generator generator = index < int(_allGenerators().size()) ? _allGenerators().at(size_t(index)) : nullptr;
    if (!generator)
        throw std::logic_error("this pattern has no generator");
    return generator(random);
}

const QList<ChartPatternType> &PatternQuizService::availablePatterns() {
    static const QList<ChartPatternType> patterns = [] {
        QList<ChartPatternType> list;
        for (size_t i = 0; i < _allGenerators().size(); ++i) {
            if (_allGenerators().at(i))
                list.append(ChartPatternType(i));
        }
        return list;
    }();
    return patterns;
}

// Entry i makes the pattern of index i; the chart figures are still to come.
const std::array<PatternQuizService::Generator, 40> &PatternQuizService::_allGenerators() {
    static const std::array<Generator, 40> generators = [] {
        std::array<Generator, 40> list{};
        const std::pair<ChartPatternType, Generator> candles[] = {
            {ChartPatternType::doji, &_generateDoji},
            {ChartPatternType::dragonflyDoji, &_generateDragonflyDoji},
            {ChartPatternType::gravestoneDoji, &_generateGravestoneDoji},
            {ChartPatternType::hammer, &_generateHammer},
            {ChartPatternType::invertedHammer, &_generateInvertedHammer},
            {ChartPatternType::shootingStar, &_generateShootingStar},
            {ChartPatternType::hangingMan, &_generateHangingMan},
            {ChartPatternType::bullishEngulfing, &_generateBullishEngulfing},
            {ChartPatternType::bearishEngulfing, &_generateBearishEngulfing},
            {ChartPatternType::morningstar, &_generateMorningStar},
            {ChartPatternType::eveningStar, &_generateEveningStar},
            {ChartPatternType::threeWhiteSoldiers, &_generateThreeWhiteSoldiers},
            {ChartPatternType::threeBlackCrows, &_generateThreeBlackCrows},
            {ChartPatternType::tweezerTop, &_generateTweezerTop},
            {ChartPatternType::tweezerBottom, &_generateTweezerBottom},
            {ChartPatternType::piercingLine, &_generatePiercingLine},
            {ChartPatternType::darkCloudCover, &_generateDarkCloudCover},
        };
        for (const auto &[type, generator] : candles)
            list.at(size_t(type)) = generator;
        return list;
    }();
    return generators;
}

QuizRandom &PatternQuizService::_random() {
    static SeededQuizRandom random = SeededQuizRandom::fromEntropy();
    return random;
}

double PatternQuizService::_randomBasePrice(QuizRandom &random) {
    return 1.08 + random.nextDouble() * 0.15;
}

int PatternQuizService::_randomContextLength(QuizRandom &random) {
    return 12 + random.nextInt(8);
}

int PatternQuizService::_randomTrendLength(QuizRandom &random) {
    return 8 + random.nextInt(6);
}

double PatternQuizService::_randomBodySize(QuizRandom &random) {
    return 0.0008 + random.nextDouble() * 0.0025;
}

double PatternQuizService::_randomMove(QuizRandom &random) {
    return 0.0012 + random.nextDouble() * 0.002;
}

// A driftless walk, each candle opening at the previous close.
QList<QuizCandle> PatternQuizService::_generateContext(QuizRandom &random, int count, double startPrice) {
    QList<QuizCandle> list;
    list.reserve(count);
    double price = startPrice;
    for (int i = 0; i < count; ++i) {
        const bool rising = random.nextInt(2) == 0;
        const double body = 0.0004 + random.nextDouble() * 0.001;
        list.append(rising ? _bullishCandle(random, price, body) : _bearishCandle(random, price, body));
        price = list.back().close;
    }
    return list;
}

// A leg with one candle in five, on average, against it; chained like the context.
QList<QuizCandle> PatternQuizService::_generateTrend(QuizRandom &random, int count, bool up, double startPrice,
                                                     double strength) {
    QList<QuizCandle> list;
    list.reserve(count);
    double price = startPrice;
    for (int i = 0; i < count; ++i) {
        const double m = _randomMove(random) * strength;
        const bool against = random.nextDouble() < 0.2;
        const double body = against ? 0.4 * m : m;
        list.append(up != against ? _bullishCandle(random, price, body) : _bearishCandle(random, price, body));
        price = list.back().close;
    }
    return list;
}

QuizCandle PatternQuizService::_bullishCandle(QuizRandom &random, double open, double body) {
    const double close = open + body;
    const double r1 = random.nextDouble();
    const double r2 = random.nextDouble();
    return {open, close + r1 * 0.4 * body, open - r2 * 0.4 * body, close};
}

QuizCandle PatternQuizService::_bearishCandle(QuizRandom &random, double open, double body) {
    const double close = open - body;
    const double r1 = random.nextDouble();
    const double r2 = random.nextDouble();
    return {open, open + r1 * 0.4 * body, close - r2 * 0.4 * body, close};
}

QuizCandle PatternQuizService::_dojiCandle(QuizRandom &random, double price) {
    const double h = 0.0008 + random.nextDouble() * 0.0012;
    const double r2 = random.nextDouble();
    return {price, price + h, price - h, price + (r2 - 0.5) * 0.0002};
}

QuizCandle PatternQuizService::_smallCandle(QuizRandom &random, bool bullish, double price) {
    const double s = 0.0002 + random.nextDouble() * 0.0005;
    if (bullish)
        return {price, price + s + s / 2, price - s / 2, price + s};
    return {price, price + s / 2, price - s - s / 2, price - s};
}

// Our own Fisher-Yates over the declaration order: the standard shuffle's algorithm is unspecified, so one
// seed would give different options on different libraries.
QList<ChartPatternType> PatternQuizService::_generateOptions(ChartPatternType correct, QuizRandom &random) {
    const auto shuffle = [&random](QList<ChartPatternType> &list) {
        for (qsizetype i = list.size() - 1; i > 0; --i)
            std::swap(list[i], list[random.nextInt(int(i + 1))]);
    };
    const auto &all = allChartPatternTypes();
    QList<ChartPatternType> pool(all.begin(), all.end());
    shuffle(pool);
    QList<ChartPatternType> options{correct};
    for (const ChartPatternType type : std::as_const(pool)) {
        if (type != correct && options.size() < 2)
            options.append(type);
    }
    shuffle(options);
    return options;
}

// ---- the candlestick patterns --------------------------------------------------------------------

ChartPatternQuiz PatternQuizService::_generateDoji(QuizRandom &random) {
    Series s(random);
    const double base = _randomBasePrice(random);
    s.addAll(_generateContext(random, _randomContextLength(random), base));
    s.leg(random.nextBool(), 6, 4);
    const double p = s.price;
    const double h = 0.001 + random.nextDouble() * 0.0012;
    const double r2 = random.nextDouble();
    s.add({p, p + h, p - h, p + (r2 - 0.5) * 0.0002});
    const int revealCount = int(s.candles.size());
    // Either way after a doji: each chained step picks its own direction.
    s.price = p;
    _redrawnLoop(random, 4, 3, [&] {
        const bool rising = random.nextInt(2) == 0;
        const double body = _randomMove(random) * 0.6;
        s.add(rising ? _bullishCandle(random, s.price, body) : _bearishCandle(random, s.price, body));
        s.price = s.candles.back().close;
    });
    return s.finish(ChartPatternType::doji, revealCount, u"Otwarcie i zamknięcie prawie na tym samym poziomie",
                    u"Open and close at almost the same level");
}

ChartPatternQuiz PatternQuizService::_generateDragonflyDoji(QuizRandom &random) {
    Series s(random);
    s.start(0.02, false, 6, 4);
    const double p = s.price;
    s.add({p, p + 0.0001, p - (0.002 + random.nextDouble() * 0.0015), p + 0.0001});
    const int revealCount = int(s.candles.size());
    s.steps(p, true, 0.8, 5, 3);
    return s.finish(ChartPatternType::dragonflyDoji, revealCount, u"Długi dolny cień, brak górnego - sygnał bullish",
                    u"Long lower shadow, no upper – bullish signal");
}

ChartPatternQuiz PatternQuizService::_generateGravestoneDoji(QuizRandom &random) {
    Series s(random);
    s.start(0, true, 6, 4);
    const double p = s.price;
    s.add({p, p + 0.002 + random.nextDouble() * 0.0015, p - 0.0001, p - 0.0001});
    const int revealCount = int(s.candles.size());
    s.steps(p, false, 0.8, 5, 3);
    return s.finish(ChartPatternType::gravestoneDoji, revealCount, u"Długi górny cień, brak dolnego - sygnał bearish",
                    u"Long upper shadow, no lower – bearish signal");
}

ChartPatternQuiz PatternQuizService::_generateHammer(QuizRandom &random) {
    Series s(random);
    s.start(0.02, false, 7, 4);
    const double p = s.price;
    const double reach = 0.0018 + random.nextDouble() * 0.0012;
    const double body = 0.0003 + random.nextDouble() * 0.0004;
    s.add({p, p + body + 0.3 * body, p - reach, p + body});
    const int revealCount = int(s.candles.size());
    s.steps(p, true, 0.9, 5, 3);
    return s.finish(ChartPatternType::hammer, revealCount, u"Mały korpus na górze, długi dolny knot po spadku",
                    u"Small body at top, long lower wick after decline");
}

ChartPatternQuiz PatternQuizService::_generateInvertedHammer(QuizRandom &random) {
    Series s(random);
    s.start(0.02, false, 7, 4);
    const double p = s.price;
    const double reach = 0.0018 + random.nextDouble() * 0.0012;
    const double body = 0.0003 + random.nextDouble() * 0.0004;
    s.add({p, p + reach, p - 0.3 * body, p + body});
    const int revealCount = int(s.candles.size());
    s.steps(p, true, 0.8, 5, 3);
    return s.finish(ChartPatternType::invertedHammer, revealCount, u"Mały korpus na dole, długi górny knot po spadku",
                    u"Small body at bottom, long upper wick after decline");
}

ChartPatternQuiz PatternQuizService::_generateShootingStar(QuizRandom &random) {
    Series s(random);
    s.start(0, true, 7, 4);
    const double p = s.price;
    const double reach = 0.0018 + random.nextDouble() * 0.0012;
    const double body = 0.0003 + random.nextDouble() * 0.0004;
    s.add({p, p + reach, p - body - 0.3 * body, p - body});
    const int revealCount = int(s.candles.size());
    s.steps(p, false, 0.9, 5, 3);
    return s.finish(ChartPatternType::shootingStar, revealCount, u"Mały korpus na dole, długi górny knot po wzroście",
                    u"Small body at bottom, long upper wick after rally");
}

ChartPatternQuiz PatternQuizService::_generateHangingMan(QuizRandom &random) {
    Series s(random);
    s.start(0, true, 7, 4);
    const double p = s.price;
    const double reach = 0.0018 + random.nextDouble() * 0.0012;
    const double body = 0.0003 + random.nextDouble() * 0.0004;
    s.add({p, p + 0.3 * body, p - reach, p - body});
    const int revealCount = int(s.candles.size());
    s.steps(p, false, 0.8, 5, 3);
    return s.finish(ChartPatternType::hangingMan, revealCount, u"Mały korpus na górze, długi dolny knot po WZROŚCIE",
                    u"Small body at top, long lower wick after RALLY");
}

ChartPatternQuiz PatternQuizService::_generateBullishEngulfing(QuizRandom &random) {
    Series s(random);
    s.start(0.02, false, 7, 4);
    const double p = s.price;
    const double d = 0.0005 + random.nextDouble() * 0.0005;
    s.add(_bearishCandle(random, p, d));
    const double r = random.nextDouble();
    const double close = p - d + d * (2.5 + r);
    s.add({p - d - 0.0003, close + 0.0003, p - d - 0.0004, close});
    const int revealCount = int(s.candles.size());
    s.steps(close, true, 0.9, 5, 3);
    return s.finish(ChartPatternType::bullishEngulfing, revealCount,
                    u"Duża zielona świeca pochłania poprzednią czerwoną", u"Large green candle engulfs previous red");
}

ChartPatternQuiz PatternQuizService::_generateBearishEngulfing(QuizRandom &random) {
    Series s(random);
    s.start(0, true, 7, 4);
    const double p = s.price;
    const double d = 0.0005 + random.nextDouble() * 0.0005;
    s.add(_bullishCandle(random, p, d));
    const double r = random.nextDouble();
    const double close = p + d - d * (2.5 + r);
    s.add({p + d + 0.0003, p + d + 0.0004, close - 0.0003, close});
    const int revealCount = int(s.candles.size());
    s.steps(close, false, 0.9, 5, 3);
    return s.finish(ChartPatternType::bearishEngulfing, revealCount,
                    u"Duża czerwona świeca pochłania poprzednią zieloną", u"Large red candle engulfs previous green");
}

ChartPatternQuiz PatternQuizService::_generateMorningStar(QuizRandom &random) {
    Series s(random);
    s.start(0.02, false, 6, 4);
    const double p = s.price;
    const double d = 0.0015 + random.nextDouble() * 0.001;
    s.add(_bearishCandle(random, p, d));
    const double q = p - d;
    const bool bullish = random.nextBool();
    s.add(_smallCandle(random, bullish, q - 0.0005));
    s.add({q - 0.0003, q + d + 0.0003, q - 0.0004, q + d});
    const int revealCount = int(s.candles.size());
    s.steps(p, true, 0.7, 5, 3);
    return s.finish(ChartPatternType::morningstar, revealCount, u"Trzy świece: duża czerwona → mała → duża zielona",
                    u"Three candles: large red → small → large green");
}

ChartPatternQuiz PatternQuizService::_generateEveningStar(QuizRandom &random) {
    Series s(random);
    s.start(0, true, 6, 4);
    const double p = s.price;
    const double d = 0.0015 + random.nextDouble() * 0.001;
    s.add(_bullishCandle(random, p, d));
    const double q = p + d;
    const bool bullish = random.nextBool();
    s.add(_smallCandle(random, bullish, q + 0.0005));
    s.add({q + 0.0003, q + 0.0004, q - d - 0.0003, q - d});
    const int revealCount = int(s.candles.size());
    s.steps(p, false, 0.7, 5, 3);
    return s.finish(ChartPatternType::eveningStar, revealCount, u"Trzy świece: duża zielona → mała → duża czerwona",
                    u"Three candles: large green → small → large red");
}

ChartPatternQuiz PatternQuizService::_generateThreeWhiteSoldiers(QuizRandom &random) {
    Series s(random);
    s.start(0.015, false, 5, 3);
    double q = s.price;
    for (int i = 0; i < 3; ++i) {
        const double f = 0.0012 + random.nextDouble() * 0.0008;
        s.add({q + 0.0002, q + f + 0.0002, q, q + f});
        q += f + 0.0002;
    }
    const int revealCount = int(s.candles.size());
    s.steps(q, true, 0.7, 4, 3);
    return s.finish(ChartPatternType::threeWhiteSoldiers, revealCount,
                    u"Trzy kolejne duże zielone świece z małymi knotami",
                    u"Three consecutive large green candles with small wicks");
}

ChartPatternQuiz PatternQuizService::_generateThreeBlackCrows(QuizRandom &random) {
    Series s(random);
    s.start(0, true, 5, 3);
    double q = s.price;
    for (int i = 0; i < 3; ++i) {
        const double f = 0.0012 + random.nextDouble() * 0.0008;
        s.add({q - 0.0002, q, q - f - 0.0002, q - f});
        q -= f + 0.0002;
    }
    const int revealCount = int(s.candles.size());
    s.steps(q, false, 0.7, 4, 3);
    return s.finish(ChartPatternType::threeBlackCrows, revealCount,
                    u"Trzy kolejne duże czerwone świece z małymi knotami",
                    u"Three consecutive large red candles with small wicks");
}

ChartPatternQuiz PatternQuizService::_generateTweezerTop(QuizRandom &random) {
    Series s(random);
    s.start(0, true, 6, 4);
    const double p = s.price;
    s.add({p, p + 0.0015, p - 0.0003, p + 0.001});
    s.add({p + 0.001, p + 0.0015, p - 0.0002, p});
    const int revealCount = int(s.candles.size());
    s.steps(p, false, 0.8, 5, 3);
    return s.finish(ChartPatternType::tweezerTop, revealCount, u"Dwie świece z identycznymi szczytami",
                    u"Two candles with identical highs");
}

ChartPatternQuiz PatternQuizService::_generateTweezerBottom(QuizRandom &random) {
    Series s(random);
    s.start(0.02, false, 6, 4);
    const double p = s.price;
    s.add({p, p + 0.0003, p - 0.0015, p - 0.001});
    s.add({p - 0.001, p + 0.0002, p - 0.0015, p});
    const int revealCount = int(s.candles.size());
    s.steps(p, true, 0.8, 5, 3);
    return s.finish(ChartPatternType::tweezerBottom, revealCount, u"Dwie świece z identycznymi dołkami",
                    u"Two candles with identical lows");
}

ChartPatternQuiz PatternQuizService::_generatePiercingLine(QuizRandom &random) {
    Series s(random);
    s.start(0.02, false, 6, 4);
    const double p = s.price;
    const double d = 0.0018 + random.nextDouble() * 0.001;
    s.add(_bearishCandle(random, p, d));
    const double close = p - d / 2 + 0.25 * d;
    s.add({p - d - 0.0004, p - d / 2 + 0.3 * d, p - d - 0.0005, close});
    const int revealCount = int(s.candles.size());
    s.steps(close, true, 0.8, 5, 3);
    return s.finish(ChartPatternType::piercingLine, revealCount,
                    u"Zielona otwiera niżej, zamyka powyżej połowy poprzedniej",
                    u"Green opens lower, closes above half of previous");
}

ChartPatternQuiz PatternQuizService::_generateDarkCloudCover(QuizRandom &random) {
    Series s(random);
    s.start(0, true, 6, 4);
    const double p = s.price;
    const double d = 0.0018 + random.nextDouble() * 0.001;
    s.add(_bullishCandle(random, p, d));
    const double close = p + d / 2 - 0.25 * d;
    s.add({p + d + 0.0004, p + d + 0.0005, p + d / 2 - 0.3 * d, close});
    const int revealCount = int(s.candles.size());
    s.steps(close, false, 0.8, 5, 3);
    return s.finish(ChartPatternType::darkCloudCover, revealCount,
                    u"Czerwona otwiera wyżej, zamyka poniżej połowy poprzedniej",
                    u"Red opens higher, closes below half of previous");
}

} // namespace chart_quiz
