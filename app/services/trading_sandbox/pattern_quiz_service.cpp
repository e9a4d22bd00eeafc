#include "services/trading_sandbox/pattern_quiz_service.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace chart_quiz {

namespace {

// Turns a figure upside down: the first member's rising is the mirror's falling, and every offset from the
// running price changes sign.
struct Mirror final {
    explicit Mirror(bool mirrored) : up(!mirrored), down(mirrored), sign(mirrored ? -1.0 : 1.0) {}
    double operator()(double offset) const { return sign * offset; }

    bool up;
    bool down;
    double sign;
};

QuizCandle shifted(QuizCandle candle, double by) {
    candle.open += by;
    candle.high += by;
    candle.low += by;
    candle.close += by;
    return candle;
}

} // namespace

// A question under construction: the running price and the candles so far.
class PatternQuizService::Series final {
public:
    explicit Series(QuizRandom &random) : random(random) { candles.reserve(48); }

    QuizRandom &random;
    double price = 0;
    QList<QuizCandle> candles;

    int size() const { return int(candles.size()); }
    void add(const QuizCandle &candle) { candles.append(candle); }
    void addAll(const QList<QuizCandle> &more) {
        candles.append(more);
        if (!more.isEmpty())
            price = more.back().close;
    }

    // The usual start: a context lifted above the base, then a leg of k + draw(n) candles drawn once.
    void start(double lift, bool up, int k, int n) {
        context(lift);
        leg(up, k, n);
    }
    void context(double lift) {
        const double base = _randomBasePrice(random);
        addAll(_generateContext(random, _randomContextLength(random), base + lift));
    }
    void leg(bool up, int k, int n, double strength = 1.0) { trend(up, k + random.nextInt(n), strength); }
    void trend(bool up, int length, double strength = 1.0) {
        addAll(_generateTrend(random, length, up, price, strength));
    }

    QuizCandle candle(bool rising, double body) {
        return rising ? _bullishCandle(random, price, body) : _bearishCandle(random, price, body);
    }
    // A candle of a given body after which the price stands at its close.
    void chained(bool rising, double body) {
        add(candle(rising, body));
        price = candles.back().close;
    }
    void chainedStep(bool rising, double k) { chained(rising, _randomMove(random) * k); }
    // A move-sized candle; the next one opens where a second move took the price, not at its close.
    void step(bool rising, double k) {
        const double body = _randomMove(random) * k;
        add(candle(rising, body));
        const double move = _randomMove(random) * k;
        price += rising ? move : -move;
    }
    void steps(double from, bool rising, double k, int count, int n) {
        price = from;
        _redrawnLoop(random, count, n, [&] { step(rising, k); });
    }
    // Steps until the price reaches a level fixed before the run. Each step moves it at least 0.0012 k
    // towards the level, so the run ends less than one step beyond it, within a few dozen steps; the bound
    // turns a run that went the wrong way into an error instead of a hang.
    void run(bool rising, double k, double level) {
        for (int made = 0; rising ? price < level : price > level; ++made) {
            if (made == 1000)
                throw std::logic_error("a run of steps did not reach its level");
            step(rising, k);
        }
    }
    // A candle from the price to the level, flat when they are equal.
    void toLevel(double level) {
        add(level > price ? _bullishCandle(random, price, level - price)
                          : _bearishCandle(random, price, price - level));
        price = level;
    }
    // The price stays: the next candle opens at the doji's open.
    void doji() { add(_dojiCandle(random, price)); }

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
    return _allGenerators().at(size_t(random.nextInt(int(_allGenerators().size()))))(random);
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

// Entry i makes the pattern of index i.
const std::array<PatternQuizService::Generator, 40> &PatternQuizService::_allGenerators() {
    static const std::array<Generator, 40> generators = {
        &_generateDoubleTop,
        &_generateDoubleBottom,
        &_generateTripleTop,
        &_generateTripleBottom,
        &_generateHeadAndShoulders,
        &_generateInverseHeadAndShoulders,
        &_generateRoundingTop,
        &_generateRoundingBottom,
        &_generateBullishFlag,
        &_generateBearishFlag,
        &_generateBullishPennant,
        &_generateBearishPennant,
        &_generateAscendingTriangle,
        &_generateDescendingTriangle,
        &_generateSymmetricalTriangle,
        &_generateRisingWedge,
        &_generateFallingWedge,
        &_generateBullishRectangle,
        &_generateBearishRectangle,
        &_generateDoji,
        &_generateDragonflyDoji,
        &_generateGravestoneDoji,
        &_generateHammer,
        &_generateInvertedHammer,
        &_generateShootingStar,
        &_generateHangingMan,
        &_generateBullishEngulfing,
        &_generateBearishEngulfing,
        &_generateMorningStar,
        &_generateEveningStar,
        &_generateThreeWhiteSoldiers,
        &_generateThreeBlackCrows,
        &_generateTweezerTop,
        &_generateTweezerBottom,
        &_generatePiercingLine,
        &_generateDarkCloudCover,
        &_generateCupAndHandle,
        &_generateInverseCupAndHandle,
        &_generateAscendingChannel,
        &_generateDescendingChannel,
    };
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

// ---- the chart figures --------------------------------------------------------------------------

ChartPatternQuiz PatternQuizService::_generateDoubleTop(QuizRandom &random) {
    return _doubleFigure(random, false);
}

ChartPatternQuiz PatternQuizService::_generateDoubleBottom(QuizRandom &random) {
    return _doubleFigure(random, true);
}

ChartPatternQuiz PatternQuizService::_doubleFigure(QuizRandom &random, bool mirrored) {
    const Mirror m(mirrored);
    Series s(random);
    s.context(mirrored ? 0.02 : 0);
    s.trend(m.up, _randomTrendLength(random));
    s.doji();
    s.add(s.candle(m.down, _randomBodySize(random)));
    s.price -= m(_randomBodySize(random));
    // Both legs of the valley have the same count but their own bodies: the second top is near the first.
    const int n = 3 + random.nextInt(3);
    for (int i = 0; i < n; ++i)
        s.chainedStep(m.down, 0.6);
    for (int i = 0; i < n; ++i)
        s.chainedStep(m.up, 0.6);
    s.doji();
    s.add(s.candle(m.down, 0.8 * _randomBodySize(random)));
    s.price -= m(0.8 * _randomBodySize(random));
    const int revealCount = s.size();
    _redrawnLoop(random, 5, 4, [&] { s.chainedStep(m.down, 1.2); });
    if (mirrored)
        return s.finish(ChartPatternType::doubleBottom, revealCount, u"Dwa dołki na podobnej wysokości",
                        u"Two bottoms at similar depth");
    return s.finish(ChartPatternType::doubleTop, revealCount, u"Dwa szczyty na podobnej wysokości",
                    u"Two peaks at similar height");
}

ChartPatternQuiz PatternQuizService::_generateTripleTop(QuizRandom &random) {
    return _tripleFigure(random, false);
}

ChartPatternQuiz PatternQuizService::_generateTripleBottom(QuizRandom &random) {
    return _tripleFigure(random, true);
}

ChartPatternQuiz PatternQuizService::_tripleFigure(QuizRandom &random, bool mirrored) {
    const Mirror m(mirrored);
    Series s(random);
    s.context(mirrored ? 0.025 : 0);
    s.trend(m.up, _randomTrendLength(random));
    const double level = s.price;
    for (int peak = 0; peak < 3; ++peak) {
        s.doji();
        s.add(s.candle(m.down, _randomBodySize(random)));
        s.price -= m(_randomBodySize(random));
        if (peak == 2)
            break;
        _redrawnLoop(random, 2, 2, [&] { s.step(m.down, 0.5); });
        _redrawnLoop(random, 2, 2, [&] { s.step(m.up, 0.5); });
        // Whatever the valley did, the next peak stands near the first. The bottoms draw the same offset,
        // not its negation.
        s.price = level + (random.nextDouble() - 0.5) * 0.001;
    }
    const int revealCount = s.size();
    _redrawnLoop(random, 6, 4, [&] { s.step(m.down, 1.3); });
    if (mirrored)
        return s.finish(ChartPatternType::tripleBottom, revealCount, u"Trzy dołki na tym samym poziomie",
                        u"Three bottoms at the same level");
    return s.finish(ChartPatternType::tripleTop, revealCount, u"Trzy szczyty na tym samym poziomie",
                    u"Three peaks at the same level");
}

ChartPatternQuiz PatternQuizService::_generateHeadAndShoulders(QuizRandom &random) {
    return _headAndShouldersFigure(random, false);
}

ChartPatternQuiz PatternQuizService::_generateInverseHeadAndShoulders(QuizRandom &random) {
    return _headAndShouldersFigure(random, true);
}

ChartPatternQuiz PatternQuizService::_headAndShouldersFigure(QuizRandom &random, bool mirrored) {
    const Mirror m(mirrored);
    Series s(random);
    s.context(mirrored ? 0.03 : 0);
    s.leg(m.up, 5, 3);
    const double c = s.price;
    const double d = 0.003 + random.nextDouble() * 0.0025;

    const int figureStart = s.size();
    s.add(s.candle(m.up, d));
    s.price = c + m(d);
    s.doji();
    s.add(s.candle(m.down, 0.8 * d));
    s.price = c + m(0.2 * d);

    // The dip: two steps of context size. Falls of more than half a shoulder together would sink the head
    // below the left shoulder, so larger ones are scaled down to that sum, their draws made all the same;
    // the head's top then stands at least 0.1 d above both shoulders.
    const double dipStart = s.price;
    s.add(s.candle(m.down, 0.0004 + random.nextDouble() * 0.001));
    const double fall1 = 0.0004 + random.nextDouble() * 0.001;
    s.price -= m(fall1);
    s.add(s.candle(m.down, 0.0004 + random.nextDouble() * 0.001));
    const double fall2 = 0.0004 + random.nextDouble() * 0.001;
    const double limit = 0.5 * d;
    if (fall1 + fall2 > limit) {
        const double scale = limit / (fall1 + fall2);
        s.candles.back() = shifted(s.candles.back(), m(fall1 - fall1 * scale));
        s.price = dipStart - m(fall1 * scale) - m(fall2 * scale);
    } else {
        s.price -= m(fall2);
    }

    const double g = (1.4 + random.nextDouble() * 0.3) * d / 3;
    for (int i = 0; i < 3; ++i)
        s.chained(m.up, g);
    s.doji();
    for (int i = 0; i < 3; ++i)
        s.chained(m.down, g);

    const double neck = s.price;
    s.add(s.candle(m.up, 0.9 * d));
    s.price = neck + m(0.9 * d);
    s.doji();
    s.chained(m.down, 0.7 * d);

    // The bodies leave the head's top at least 0.1 d above both shoulders, but a long wick of the left
    // shoulder could still reach past the head's doji: its two wicks then grow alike until the head's
    // reaches 0.1 d further than any shoulder candle could. A candle is taken with the longer of its two
    // wicks on the head's side and a doji by its half range from its open (its close is drawn the same way
    // up in both figures), so that the figure and its mirror stay alike.
    const auto reach = [&](int i) {
        const QuizCandle &candle = s.candles.at(figureStart + i);
        if (i == 1 || i == 13)
            return m(candle.open) + (candle.high - candle.low) / 2;
        const double top = std::max(candle.open, candle.close);
        const double bottom = std::min(candle.open, candle.close);
        const double wick = std::max(candle.high - top, bottom - candle.low);
        return (mirrored ? -bottom : top) + wick;
    };
    double shoulders = reach(0);
    for (const int i : {1, 2, 3, 4, 12, 13, 14})
        shoulders = std::max(shoulders, reach(i));
    QuizCandle &headTop = s.candles[figureStart + 8];
    const double needed = shoulders + 0.1 * d - m(headTop.open);
    if (headTop.high - headTop.open < needed) {
        headTop.high = headTop.open + needed;
        headTop.low = headTop.open - needed;
    }
    const int revealCount = s.size();
    _redrawnLoop(random, 5, 3, [&] { s.step(m.down, 1.2); });
    if (mirrored)
        return s.finish(ChartPatternType::inverseHeadAndShoulders, revealCount, u"Trzy dołki - środkowy najniższy",
                        u"Three bottoms – middle one lowest");
    return s.finish(ChartPatternType::headAndShoulders, revealCount, u"Trzy szczyty - środkowy najwyższy",
                    u"Three peaks – middle one highest");
}

ChartPatternQuiz PatternQuizService::_generateRoundingTop(QuizRandom &random) {
    return _roundingFigure(random, false);
}

ChartPatternQuiz PatternQuizService::_generateRoundingBottom(QuizRandom &random) {
    return _roundingFigure(random, true);
}

ChartPatternQuiz PatternQuizService::_roundingFigure(QuizRandom &random, bool mirrored) {
    const Mirror m(mirrored);
    Series s(random);
    s.context(mirrored ? 0.025 : 0);
    s.leg(m.up, 6, 3, 0.8);
    const double c = s.price;
    const int n = 8 + random.nextInt(4);
    // A parabola from c to c, 0.004 away at its turn; the offset is formed first so that the first level
    // is c itself and its candle flat.
    for (int i = 0; i < n; ++i) {
        const double x = double(i) / (n - 1) * 2 - 1;
        s.toLevel(c + m(0.004 - 0.004 * x * x));
    }
    const int revealCount = s.size();
    _redrawnLoop(random, 5, 3, [&] { s.step(m.down, 1.1); });
    if (mirrored)
        return s.finish(ChartPatternType::roundingBottom, revealCount, u"Zaokrąglone dno - stopniowa akumulacja",
                        u"Rounded bottom – gradual accumulation");
    return s.finish(ChartPatternType::roundingTop, revealCount, u"Łukowaty szczyt - stopniowe odwrócenie",
                    u"Arched top – gradual reversal");
}

ChartPatternQuiz PatternQuizService::_generateBullishFlag(QuizRandom &random) {
    return _flagFigure(random, false);
}

ChartPatternQuiz PatternQuizService::_generateBearishFlag(QuizRandom &random) {
    return _flagFigure(random, true);
}

ChartPatternQuiz PatternQuizService::_flagFigure(QuizRandom &random, bool mirrored) {
    const Mirror m(mirrored);
    Series s(random);
    s.context(mirrored ? 0.025 : 0);
    _redrawnLoop(random, 6, 3, [&] { s.step(m.up, 1.4); });
    const int flag = 5 + random.nextInt(4);
    for (int i = 0; i < flag; ++i)
        s.step(m.down, 0.35);
    const int revealCount = s.size();
    _redrawnLoop(random, 5, 3, [&] { s.step(m.up, 1.5); });
    if (mirrored)
        return s.finish(ChartPatternType::bearishFlag, revealCount, u"Silny spadek, potem korekta w górę",
                        u"Strong decline, then pullback up");
    return s.finish(ChartPatternType::bullishFlag, revealCount, u"Silny wzrost, potem korekta w kanale",
                    u"Strong rally, then pullback in a channel");
}

ChartPatternQuiz PatternQuizService::_generateBullishPennant(QuizRandom &random) {
    return _pennantFigure(random, false);
}

ChartPatternQuiz PatternQuizService::_generateBearishPennant(QuizRandom &random) {
    return _pennantFigure(random, true);
}

ChartPatternQuiz PatternQuizService::_pennantFigure(QuizRandom &random, bool mirrored) {
    const Mirror m(mirrored);
    Series s(random);
    s.context(mirrored ? 0.025 : 0);
    _redrawnLoop(random, 6, 3, [&] { s.step(m.up, 1.4); });
    const int n = 6 + random.nextInt(4);
    // A zigzag against the pole first, each swing 0.85 of the one before.
    double body = 2 * _randomMove(random);
    for (int j = 0; j < n; ++j) {
        body *= 0.85;
        s.chained(j % 2 == 0 ? m.down : m.up, body);
    }
    const int revealCount = s.size();
    _redrawnLoop(random, 5, 3, [&] { s.step(m.up, 1.5); });
    if (mirrored)
        return s.finish(ChartPatternType::bearishPennant, revealCount, u"Silny spadek, potem symetryczna konsolidacja",
                        u"Strong decline, then symmetrical consolidation");
    return s.finish(ChartPatternType::bullishPennant, revealCount, u"Silny wzrost, potem symetryczna konsolidacja",
                    u"Strong rally, then symmetrical consolidation");
}

ChartPatternQuiz PatternQuizService::_generateAscendingTriangle(QuizRandom &random) {
    return _triangleFigure(random, false);
}

ChartPatternQuiz PatternQuizService::_generateDescendingTriangle(QuizRandom &random) {
    return _triangleFigure(random, true);
}

ChartPatternQuiz PatternQuizService::_triangleFigure(QuizRandom &random, bool mirrored) {
    const Mirror m(mirrored);
    Series s(random);
    s.context(mirrored ? 0.02 : 0);
    s.leg(m.up, 4, 2);
    const double resistance = s.price + m(0.002);
    int swing = 0;
    _redrawnLoop(random, 3, 2, [&] {
        s.run(m.up, 0.6, resistance - m(0.0005));
        // Every top at the same level, whatever the run reached.
        s.price = resistance - m(0.0003);
        s.doji();
        const double pullback = (0.005 - 0.0012 * swing) / 2;
        s.chained(m.down, pullback);
        s.chained(m.down, pullback);
        ++swing;
    });
    const int revealCount = s.size();
    _redrawnLoop(random, 5, 3, [&] { s.step(m.up, 1.4); });
    if (mirrored)
        return s.finish(ChartPatternType::descendingTriangle, revealCount, u"Płaskie wsparcie, malejące szczyty",
                        u"Flat support, declining highs");
    return s.finish(ChartPatternType::ascendingTriangle, revealCount, u"Płaski opór, rosnące dołki",
                    u"Flat resistance, rising lows");
}

ChartPatternQuiz PatternQuizService::_generateSymmetricalTriangle(QuizRandom &random) {
    Series s(random);
    s.context(0);
    double upper = s.price + 0.004;
    double lower = s.price - 0.004;
    _redrawnLoop(random, 4, 2, [&] {
        s.run(true, 0.5, upper - 0.0003);
        s.doji();
        s.run(false, 0.5, lower + 0.0003);
        s.doji();
        upper -= 0.0008;
        lower += 0.0008;
    });
    const int revealCount = s.size();
    // The breakout goes either way; the answer is the same.
    const bool rising = random.nextBool();
    _redrawnLoop(random, 5, 3, [&] { s.step(rising, 1.3); });
    return s.finish(ChartPatternType::symmetricalTriangle, revealCount,
                    u"Zbieżne linie trendu - malejące szczyty i rosnące dołki",
                    u"Converging trend lines – lower highs and higher lows");
}

ChartPatternQuiz PatternQuizService::_generateRisingWedge(QuizRandom &random) {
    Series s(random);
    s.context(0);
    double upper = s.price + 0.002;
    double lower = s.price - 0.001;
    _redrawnLoop(random, 4, 2, [&] {
        s.run(true, 0.6, upper - 0.0002);
        s.doji();
        s.run(false, 0.5, lower + 0.0002);
        upper += 0.0015;
        lower += 0.002;
    });
    const int revealCount = s.size();
    _redrawnLoop(random, 5, 4, [&] { s.step(false, 1.4); });
    return s.finish(ChartPatternType::risingWedge, revealCount, u"Obie linie rosną, ale zbieżne - sygnał BEARISH",
                    u"Both lines rising but converging – BEARISH signal");
}

// Not the rising wedge's mirror: every swing starts upwards and ends with a doji at its low. The upper
// line drops faster than the lower one, so a late swing's rising run may find nothing to do.
ChartPatternQuiz PatternQuizService::_generateFallingWedge(QuizRandom &random) {
    Series s(random);
    s.context(0.02);
    double upper = s.price + 0.001;
    double lower = s.price - 0.002;
    _redrawnLoop(random, 4, 2, [&] {
        s.run(true, 0.5, upper - 0.0002);
        s.run(false, 0.6, lower + 0.0002);
        s.doji();
        upper -= 0.002;
        lower -= 0.0015;
    });
    const int revealCount = s.size();
    _redrawnLoop(random, 5, 4, [&] { s.step(true, 1.4); });
    return s.finish(ChartPatternType::fallingWedge, revealCount, u"Obie linie spadają, ale zbieżne - sygnał BULLISH",
                    u"Both lines falling but converging – BULLISH signal");
}

ChartPatternQuiz PatternQuizService::_generateBullishRectangle(QuizRandom &random) {
    return _rectangleFigure(random, false);
}

ChartPatternQuiz PatternQuizService::_generateBearishRectangle(QuizRandom &random) {
    return _rectangleFigure(random, true);
}

ChartPatternQuiz PatternQuizService::_rectangleFigure(QuizRandom &random, bool mirrored) {
    const Mirror m(mirrored);
    Series s(random);
    s.context(mirrored ? 0.02 : 0);
    s.leg(m.up, 5, 3);
    const double top = s.price + m(0.0015);
    const double bottom = s.price - m(0.0015);
    _redrawnLoop(random, 3, 2, [&] {
        s.run(m.up, 0.6, top - m(0.0003));
        s.doji();
        s.run(m.down, 0.6, bottom + m(0.0003));
        s.doji();
    });
    const int revealCount = s.size();
    _redrawnLoop(random, 5, 3, [&] { s.step(m.up, 1.3); });
    if (mirrored)
        return s.finish(ChartPatternType::bearishRectangle, revealCount,
                        u"Konsolidacja między równoległymi poziomami po spadku",
                        u"Consolidation between parallel levels after a decline");
    return s.finish(ChartPatternType::bullishRectangle, revealCount,
                    u"Konsolidacja między równoległymi poziomami po wzroście",
                    u"Consolidation between parallel levels after a rally");
}

ChartPatternQuiz PatternQuizService::_generateCupAndHandle(QuizRandom &random) {
    return _cupFigure(random, false);
}

ChartPatternQuiz PatternQuizService::_generateInverseCupAndHandle(QuizRandom &random) {
    return _cupFigure(random, true);
}

ChartPatternQuiz PatternQuizService::_cupFigure(QuizRandom &random, bool mirrored) {
    const Mirror m(mirrored);
    Series s(random);
    s.context(mirrored ? 0.02 : 0);
    s.leg(m.up, 4, 2);
    const double c = s.price;
    const double depth = 0.005 + random.nextDouble() * 0.003;
    const int n = 10 + random.nextInt(4);
    // A half sine from c; with this value of pi the last level falls a hair short of c.
    for (int i = 0; i < n; ++i)
        s.toLevel(c - m(depth * std::sin(3.14159 * i / (n - 1))));
    _redrawnLoop(random, 3, 2, [&] { s.step(m.down, 0.4); });
    const int revealCount = s.size();
    _redrawnLoop(random, 5, 3, [&] { s.step(m.up, 1.3); });
    if (mirrored)
        return s.finish(ChartPatternType::inverseCupAndHandle, revealCount, u"Zaokrąglony szczyt + mała korekta w górę",
                        u"Rounded top + small pullback up");
    return s.finish(ChartPatternType::cupAndHandle, revealCount, u"Zaokrąglone dno (filiżanka) + mała korekta (uchwyt)",
                    u"Rounded bottom (cup) + small pullback (handle)");
}

ChartPatternQuiz PatternQuizService::_generateAscendingChannel(QuizRandom &random) {
    return _channelFigure(random, false);
}

ChartPatternQuiz PatternQuizService::_generateDescendingChannel(QuizRandom &random) {
    return _channelFigure(random, true);
}

ChartPatternQuiz PatternQuizService::_channelFigure(QuizRandom &random, bool mirrored) {
    const Mirror m(mirrored);
    Series s(random);
    s.context(mirrored ? 0.02 : 0);
    const double r1 = random.nextDouble();
    const double r2 = random.nextDouble();
    const double height = 0.003 + r1 * 0.002;
    const double slope = 0.0008 + r2 * 0.0006;
    int swing = 0;
    // Both levels of a swing are measured from where that swing starts, so the channel keeps its width
    // while its climb per swing grows.
    _redrawnLoop(random, 3, 2, [&] {
        const double start = s.price;
        const double upper = start + m(height + swing * slope - 0.0005);
        const double lower = start + m((swing + 1) * slope + 0.0005);
        s.run(m.up, 0.7, upper);
        s.doji();
        s.run(m.down, 0.5, lower);
        s.doji();
        ++swing;
    });
    const int revealCount = s.size();
    _redrawnLoop(random, 4, 3, [&] { s.step(m.up, 0.8); });
    if (mirrored)
        return s.finish(ChartPatternType::descendingChannel, revealCount, u"Równoległe linie trendu skierowane w dół",
                        u"Parallel trend lines pointing downward");
    return s.finish(ChartPatternType::ascendingChannel, revealCount, u"Równoległe linie trendu skierowane w górę",
                    u"Parallel trend lines pointing upward");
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
