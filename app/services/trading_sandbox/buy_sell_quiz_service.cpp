#include "services/trading_sandbox/buy_sell_quiz_service.h"

#include "services/trading_sandbox/quiz_random.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace chart_quiz {

namespace {

// The labels in list order, with where each trades, its typical daily range as a share of its price and the
// decimals it is quoted in.
struct Instrument {
    const char *label;
    double low;
    double high;
    double dailyRange;
    int digits;
};

constexpr std::array<Instrument, 15> instruments = {{
    {"EUR/USD", 1.05, 1.18, 0.006, 5},
    {"GBP/USD", 1.24, 1.36, 0.007, 5},
    {"USD/JPY", 140, 158, 0.007, 3},
    {"AUD/USD", 0.63, 0.69, 0.008, 5},
    {"USD/CAD", 1.34, 1.42, 0.005, 5},
    {"Gold", 2300, 3300, 0.012, 2},
    {"Silver", 26, 38, 0.02, 3},
    {"BTC/USD", 60000, 110000, 0.03, 2},
    {"ETH/USD", 2200, 4000, 0.04, 2},
    {"S&P 500", 5000, 6500, 0.01, 2},
    {"NZD/USD", 0.57, 0.63, 0.008, 5},
    {"EUR/GBP", 0.83, 0.87, 0.004, 5},
    {"USD/CHF", 0.80, 0.90, 0.006, 5},
    {"XRP/USD", 0.5, 2.5, 0.05, 4},
    {"SOL/USD", 120, 220, 0.05, 2},
}};

const Instrument *instrumentOf(const QString &label) {
    for (const Instrument &instrument : instruments) {
        if (label == QLatin1String(instrument.label))
            return &instrument;
    }
    return nullptr;
}

double minutesOf(QuizTimeframe timeframe) {
    switch (timeframe) {
    case QuizTimeframe::m1:
        return 1;
    case QuizTimeframe::m5:
        return 5;
    case QuizTimeframe::m15:
        return 15;
    case QuizTimeframe::m30:
        return 30;
    case QuizTimeframe::h1:
        return 60;
    case QuizTimeframe::h4:
        return 240;
    case QuizTimeframe::d1:
        return 1440;
    }
    return 1440;
}

} // namespace

// A series under construction: the running price p and the candles so far. `d` is +1 for a recipe as its
// table is written and -1 for its mirror, which swaps rising and falling and negates every offset.
class BuySellQuizService::Series final {
public:
    Series(QuizRandom &random, double start, double d = 1) : random(random), p(start), d(d) { candles.reserve(48); }

    QuizRandom &random;
    double p;
    const double d;
    QList<QuizCandle> candles;

    // Every candle passes here: a fixed candle whose walk ended beyond its level would otherwise have its
    // high under its body (or its low over it), so the wick is moved to the body.
    void append(QuizCandle c) {
        const double top = std::max({c.open, c.high, c.low, c.close});
        const double bottom = std::min({c.open, c.high, c.low, c.close});
        c.high = top;
        c.low = bottom;
        candles.append(c);
    }

    double level(double base, double offset) const { return base + d * offset; }

    void rising(double k) {
        const double m1 = _randomMove(random);
        append(_bullishCandle(random, p, k * m1));
        p += k * _randomMove(random);
    }
    void falling(double k) {
        const double m1 = _randomMove(random);
        append(_bearishCandle(random, p, k * m1));
        p -= k * _randomMove(random);
    }
    void chainedRising(double k) {
        const double m1 = _randomMove(random);
        append(_bullishCandle(random, p, k * m1));
        p += k * m1;
    }
    void chainedFalling(double k) {
        const double m1 = _randomMove(random);
        append(_bearishCandle(random, p, k * m1));
        p -= k * m1;
    }
    void sideways(double k, double drift) {
        const bool up = random.nextInt(2) == 0;
        const double m1 = _randomMove(random);
        append(up ? _bullishCandle(random, p, k * m1) : _bearishCandle(random, p, k * m1));
        const double m2 = _randomMove(random);
        p += up ? drift * m2 : -drift * m2;
    }

    // Draws: direction, m1, the candle's wicks, m2.
    void unevenSideways(double k, double driftUp, double driftDown) {
        const bool up = random.nextInt(2) == 0;
        const double m1 = _randomMove(random);
        append(up ? _bullishCandle(random, p, k * m1) : _bearishCandle(random, p, k * m1));
        const double m2 = _randomMove(random);
        p += up ? driftUp * m2 : -driftDown * m2;
    }
    // The candle against the trend has odds 0.6 and the larger body and drift, so the flag drifts back.
    void flagStep(bool risingTrend) {
        const double u = random.nextDouble();
        const bool rises = flagStepRises(u, risingTrend);
        const double m1 = _randomMove(random);
        const double body = (rises == risingTrend ? 0.3 : 0.35) * m1;
        append(rises ? _bullishCandle(random, p, body) : _bearishCandle(random, p, body));
        const double m2 = _randomMove(random);
        const double drift = (rises == risingTrend ? 0.15 : 0.2) * m2;
        p += rises ? drift : -drift;
    }
    // No m2: the price stays where it was.
    void standing(double k) {
        const bool up = random.nextInt(2) == 0;
        const double m1 = _randomMove(random);
        append(up ? _bullishCandle(random, p, k * m1) : _bearishCandle(random, p, k * m1));
    }
    // A candle from p that moves p by its body.
    void bullFromP(double body) {
        append(_bullishCandle(random, p, body));
        p += body;
    }
    void bearFromP(double body) {
        append(_bearishCandle(random, p, body));
        p -= body;
    }
    // Three candles from the start price, which does not move between them.
    void opening(double start, double upFactor, double downFactor) {
        for (int i = 0; i < 3; ++i) {
            const bool up = random.nextInt(2) == 0;
            const double m = _randomMove(random);
            append(up ? _bullishCandle(random, start, upFactor * m) : _bearishCandle(random, start, downFactor * m));
        }
    }

    // The steps and candles in the direction of the table (the sell side), mirrored when d is -1.
    void up(double k) { d > 0 ? rising(k) : falling(k); }
    void down(double k) { d > 0 ? falling(k) : rising(k); }
    void chainedUp(double k) { d > 0 ? chainedRising(k) : chainedFalling(k); }
    void bull(double open, double body) {
        append(d > 0 ? _bullishCandle(random, open, body) : _bearishCandle(random, open, body));
    }
    void bear(double open, double body) {
        append(d > 0 ? _bearishCandle(random, open, body) : _bullishCandle(random, open, body));
    }
    void doji(double price) { append(_dojiCandle(random, price)); }
    // Fixed prices; append() puts the extremes in their places, so a mirrored candle keeps its order.
    void fixed(double open, double high, double low, double close) { append({open, high, low, close}); }
    // A fixed candle whose wick on one side (`side` +1 up, -1 down) reaches for a level beyond its body.
    // Where the walk already went past the level that end would lie inside the body and the wick vanish;
    // it keeps at least `length`, its length with the walk ending at the level, so the candle still shows
    // the rejection its question describes.
    void levelWick(double open, double wickEnd, double otherEnd, double close, double side, double length) {
        const double edge = side > 0 ? std::max(open, close) : std::min(open, close);
        const double end = side > 0 ? std::max(wickEnd, edge + length) : std::min(wickEnd, edge - length);
        append(side > 0 ? QuizCandle{open, end, otherEnd, close} : QuizCandle{open, otherEnd, end, close});
    }

    void repeat(int n, void (Series::*step)(double), double k) {
        for (int i = 0; i < n; ++i)
            (this->*step)(k);
    }

    BuySellQuiz finish(int revealCount, bool isBuy, ScenarioType type, const char16_t *explanation,
                       const char16_t *explanationEn) {
        BuySellQuiz quiz;
        quiz.timeframe = _randomTimeframe(random);
        quiz.symbol = _randomSymbol(random);
        quiz.candles = std::move(candles);
        quiz.revealCount = revealCount;
        quiz.isBuy = isBuy;
        quiz.scenarioType = type;
        quiz.explanation = QString::fromUtf16(explanation);
        quiz.explanationEn = QString::fromUtf16(explanationEn);
        return quiz;
    }
};

BuySellQuiz BuySellQuizService::getRandomQuiz() {
    return getRandomQuiz(_random());
}

BuySellQuiz BuySellQuizService::getRandomQuiz(QuizRandom &random) {
    const QList<Recipe> &recipes = availableRecipes();
    return onInstrument(generate(recipes.at(random.nextInt(int(recipes.size()))), random), random);
}

BuySellQuiz BuySellQuizService::onInstrument(BuySellQuiz quiz, QuizRandom &random) {
    const Instrument *instrument = instrumentOf(quiz.symbol);
    if (!instrument || quiz.candles.isEmpty())
        return quiz;
    const double where = random.nextDouble();
    const double anchor = instrument->low + where * (instrument->high - instrument->low);
    const double perUnit = instrument->dailyRange * std::sqrt(minutesOf(quiz.timeframe) / 1440);
    const int decision = std::clamp(quiz.revealCount, 1, int(quiz.candles.size())) - 1;
    const double reference = quiz.candles.at(decision).close;
    const double tick = std::pow(10.0, -instrument->digits);
    // On a log scale, so a long way down stays above zero; rounding keeps the order of a candle's prices.
    const auto price = [&](double units) {
        return std::round(anchor * std::exp((units - reference) * perUnit) / tick) * tick;
    };
    for (QuizCandle &candle : quiz.candles)
        candle = {price(candle.open), price(candle.high), price(candle.low), price(candle.close)};
    return quiz;
}

BuySellQuiz BuySellQuizService::generate(Recipe recipe, QuizRandom &random) {
    const Generator generator = _allGenerators().at(size_t(recipe));
    if (!generator)
        throw std::logic_error("this buy-or-sell recipe is not available");
    return generator(random);
}

const QList<BuySellQuizService::Recipe> &BuySellQuizService::availableRecipes() {
    static const QList<Recipe> recipes = [] {
        QList<Recipe> list;
        for (int i = 0; i < recipeCount; ++i) {
            if (_allGenerators().at(size_t(i)))
                list.append(Recipe(i));
        }
        return list;
    }();
    return recipes;
}

const std::array<BuySellQuizService::Generator, BuySellQuizService::recipeCount> &BuySellQuizService::_allGenerators() {
    static const std::array<Generator, recipeCount> generators = {
        &_generateAdvancedSupportBounce,       &_generateAdvancedHigherLowTrend,
        &_generateAdvancedDoubleBottom,        &_generateAdvancedFallingWedge,
        &_generateAdvancedOversoldReversal,    &_generateAdvancedBrokenResistanceRetest,
        &_generateAdvancedBullishFlag,         &_generateAdvancedInverseHeadShoulders,
        &_generateAdvancedResistanceRejection, &_generateAdvancedLowerHighTrend,
        &_generateAdvancedDoubleTop,           &_generateAdvancedRisingWedge,
        &_generateAdvancedOverboughtReversal,  &_generateAdvancedBrokenSupportRetest,
        &_generateAdvancedBearishFlag,         &_generateAdvancedHeadShoulders,
        &_generateAdvancedFakeBreakout,        &_generateAdvancedTrendExhaustion,
        &_generateAdvancedRangeBreakout,       &_generateAdvancedLiquidityGrab,
    };
    return generators;
}

BuySellQuizService::RangeStep BuySellQuizService::rangeStepAt(double p, double top, double bottom) {
    if (p > top - 0.5)
        return RangeStep::falling;
    if (p < bottom + 0.5)
        return RangeStep::rising;
    return RangeStep::sideways;
}

double BuySellQuizService::risingWedgeThirdSwing(double end, double secondLow) {
    return end < secondLow + 0.4 ? secondLow + 0.7 : end;
}

double BuySellQuizService::fallingWedgeThirdSwing(double end, double secondHigh) {
    return end > secondHigh - 0.3 ? secondHigh - 0.6 : end;
}

double BuySellQuizService::lowerHighTop(double top, double firstHigh) {
    return top > firstHigh - 0.8 ? firstHigh - 1.2 : top;
}

double BuySellQuizService::higherLowPullback(double end, double firstLow, QuizRandom &random) {
    return end < firstLow + 0.8 ? firstLow + 1.2 + _smallNoise(random) : end;
}

bool BuySellQuizService::flagStepRises(double u, bool risingTrend) {
    return risingTrend ? u < 0.4 : u > 0.4;
}

QuizRandom &BuySellQuizService::_random() {
    static SeededQuizRandom random = SeededQuizRandom::fromEntropy();
    return random;
}

double BuySellQuizService::_randomBasePrice(QuizRandom &random) {
    return 80 + 40 * random.nextDouble();
}

double BuySellQuizService::_randomMove(QuizRandom &random) {
    return 0.3 + 0.6 * random.nextDouble();
}

double BuySellQuizService::_smallNoise(QuizRandom &random) {
    return (random.nextDouble() - 0.5) * 0.15;
}

QString BuySellQuizService::_randomSymbol(QuizRandom &random) {
    return QString::fromLatin1(instruments.at(size_t(random.nextInt(int(instruments.size())))).label);
}

QuizTimeframe BuySellQuizService::_randomTimeframe(QuizRandom &random) {
    return QuizTimeframe(random.nextInt(quizTimeframeCount));
}

QuizCandle BuySellQuizService::_bullishCandle(QuizRandom &random, double open, double body) {
    const double close = open + body;
    const double u1 = random.nextDouble();
    const double u2 = random.nextDouble();
    return {open, close + u1 * 0.3 * body, open - u2 * 0.3 * body, close};
}

QuizCandle BuySellQuizService::_bearishCandle(QuizRandom &random, double open, double body) {
    const double close = open - body;
    const double u1 = random.nextDouble();
    const double u2 = random.nextDouble();
    return {open, open + u1 * 0.3 * body, close - u2 * 0.3 * body, close};
}

QuizCandle BuySellQuizService::_dojiCandle(QuizRandom &random, double price) {
    const double w = 0.3 + 0.4 * random.nextDouble();
    const double u2 = random.nextDouble();
    return {price, price + w, price - w, price + (u2 - 0.5) * 0.05};
}

// A bull trap above resistance (sell) or a bear trap below support (buy).
BuySellQuiz BuySellQuizService::_generateAdvancedFakeBreakout(QuizRandom &random) {
    const double base = _randomBasePrice(random);
    const bool isBuy = random.nextBool();
    Series s(random, base + (isBuy ? 22 : 10), isBuy ? -1 : 1);
    s.repeat(6, &Series::up, 0.55);
    s.bull(s.p, 0.5);
    const double level = s.level(s.p, 0.5);
    s.fixed(level, s.level(level, 0.35), s.level(level, -0.4), s.level(level, -0.35));
    s.p = level;
    s.repeat(4, &Series::down, 0.45);
    s.doji(s.p);
    s.bull(s.p, 0.25);
    s.p = s.level(s.p, 0.25);
    s.repeat(5, &Series::up, 0.5);
    s.doji(s.p);
    s.fixed(s.p, s.level(level, 0.25), s.level(s.p, -0.25), s.level(s.p, -0.15));
    s.repeat(4, &Series::down, 0.4);
    s.bull(s.p, 0.2);
    s.p = s.level(s.p, 0.2);
    s.repeat(4, &Series::up, 0.55);
    s.bull(s.p, 0.7);
    s.bull(s.level(level, 0.6), 0.25);
    s.doji(s.level(level, 0.85));
    s.fixed(s.level(level, 0.85), s.level(level, 1.15), s.level(level, -0.5), s.level(level, -0.4));
    s.bear(s.level(level, -0.4), 0.5);
    s.bear(s.level(level, -0.9), 0.55);
    s.bull(s.level(level, -1.45), 0.15);
    s.bear(s.level(level, -1.3), 0.35);
    s.bear(s.level(level, -1.65), 0.4);
    const int revealCount = int(s.candles.size());
    s.p = s.level(level, -2.05);
    s.repeat(7, &Series::down, 1.0);
    if (isBuy) {
        return s.finish(revealCount, true, ScenarioType::supportBounce,
                        u"Cena przebiła wsparcie, ale szybko wróciła powyżej niego. To fałszywe wybicie (pułapka). "
                        u"Świece pod poziomem mają długie dolne knoty - brak siły sprzedających.",
                        u"Price broke through support but quickly returned above it. This is a false breakdown "
                        u"(trap). Candles below the level have long lower wicks - lack of selling power.");
    }
    return s.finish(revealCount, false, ScenarioType::resistanceRejection,
                    u"Cena przebiła opór, ale szybko wróciła poniżej niego. To fałszywe wybicie (pułapka). Świece "
                    u"ponad poziomem mają długie górne knoty - brak siły kupujących.",
                    u"Price broke through resistance but quickly returned below it. This is a false breakout (trap). "
                    u"Candles above the level have long upper wicks - lack of buying power.");
}

// A trend that runs out of strength: a top (sell) or a bottom (buy).
BuySellQuiz BuySellQuizService::_generateAdvancedTrendExhaustion(QuizRandom &random) {
    const double base = _randomBasePrice(random);
    const bool isBuy = random.nextBool();
    Series s(random, base + (isBuy ? 20 : 0), isBuy ? -1 : 1);
    for (int i = 0; i < 5; ++i)
        s.sideways(0.35, 0.15);
    s.repeat(8, &Series::chainedUp, 0.85);
    s.repeat(4, &Series::down, 0.4);
    for (int i = 0; i < 7; ++i)
        s.chainedUp(0.65 - 0.05 * i);
    s.repeat(3, &Series::down, 0.3);
    s.repeat(4, &Series::chainedUp, 0.35);
    s.doji(s.p);
    s.doji(s.p);
    const double p = s.p;
    s.fixed(p, s.level(p, 0.9), s.level(p, -0.25), s.level(p, -0.2));
    s.fixed(s.level(p, 0.15), s.level(p, 0.2), s.level(p, -0.85), s.level(p, -0.8));
    const int revealCount = int(s.candles.size());
    s.p = s.level(p, -0.8);
    s.repeat(7, &Series::down, 1.0);
    if (isBuy) {
        return s.finish(revealCount, true, ScenarioType::trendReversal,
                        u"Widać, że każda kolejna świeca spadkowa jest coraz mniejsza - ruch traci impet. Pojawiają "
                        u"się świece z długimi dolnymi knotami. Siła sprzedających słabnie mimo nowych dołków.",
                        u"You can see that each successive bearish candle is getting smaller - the move is losing "
                        u"momentum. Candles with long lower wicks appear. Selling power is weakening despite new "
                        u"lows.");
    }
    return s.finish(revealCount, false, ScenarioType::trendReversal,
                    u"Widać, że każda kolejna świeca wzrostowa jest coraz mniejsza - ruch traci impet. Pojawiają się "
                    u"świece z długimi górnymi knotami. Siła kupujących słabnie mimo nowych szczytów.",
                    u"You can see that each successive bullish candle is getting smaller - the move is losing "
                    u"momentum. Candles with long upper wicks appear. Buying power is weakening despite new highs.");
}

// A range whose two boundaries are tested before price presses on one of them; both sides share the range.
BuySellQuiz BuySellQuizService::_generateAdvancedRangeBreakout(QuizRandom &random) {
    const double start = _randomBasePrice(random) + 8;
    const bool isBuy = random.nextBool();
    const double top = start + 3;
    const double bottom = start - 3;
    Series s(random, start);
    for (int i = 0; i < 10; ++i) {
        switch (rangeStepAt(s.p, top, bottom)) {
        case RangeStep::falling:
            s.falling(0.55);
            break;
        case RangeStep::rising:
            s.rising(0.55);
            break;
        case RangeStep::sideways:
            s.sideways(0.5, 0.3);
            break;
        }
    }
    // Each step moves p by at least 0.15, so both walks end.
    while (s.p < top - 0.8)
        s.rising(0.5);
    s.fixed(s.p, top + 0.3, s.p - 0.25, s.p - 0.2);
    s.repeat(3, &Series::falling, 0.45);
    while (s.p > bottom + 0.8)
        s.falling(0.5);
    s.fixed(s.p, s.p + 0.25, bottom - 0.3, s.p + 0.2);
    s.repeat(3, &Series::rising, 0.45);
    for (int i = 0; i < 6; ++i)
        s.sideways(0.35, 0.2);
    if (isBuy) {
        s.repeat(5, &Series::rising, 0.5);
        s.append(_bullishCandle(random, top - 0.6, 0.35));
        s.append(_bullishCandle(random, top - 0.3, 0.4));
        s.doji(top + 0.1);
    } else {
        s.repeat(5, &Series::falling, 0.5);
        s.append(_bearishCandle(random, bottom + 0.6, 0.35));
        s.append(_bearishCandle(random, bottom + 0.3, 0.4));
        s.doji(bottom - 0.1);
    }
    const int revealCount = int(s.candles.size());
    if (isBuy) {
        s.append(_bullishCandle(random, top + 0.1, 0.8));
        s.p = top + 0.6;
        s.repeat(6, &Series::rising, 0.9);
        return s.finish(revealCount, true, ScenarioType::breakoutUp,
                        u"Cena poruszała się w zakresie między dwoma poziomami. Teraz zbliża się do górnej granicy z "
                        u"silnymi świecami wzrostowymi. Przebicie górnej granicy = wybicie w górę.",
                        u"Price was moving in a range between two levels. Now it is approaching the upper boundary "
                        u"with strong bullish candles. Breaking through the upper boundary = upward breakout.");
    }
    s.append(_bearishCandle(random, bottom - 0.1, 0.8));
    s.p = bottom - 0.6;
    s.repeat(6, &Series::falling, 0.9);
    return s.finish(revealCount, false, ScenarioType::breakoutDown,
                    u"Cena poruszała się w zakresie między dwoma poziomami. Teraz zbliża się do dolnej granicy z "
                    u"silnymi świecami spadkowymi. Przebicie dolnej granicy = wybicie w dół.",
                    u"Price was moving in a range between two levels. Now it is approaching the lower boundary with "
                    u"strong bearish candles. Breaking through the lower boundary = downward breakout.");
}

// A wick beyond the earlier extreme that collects the orders resting there, then the reversal.
BuySellQuiz BuySellQuizService::_generateAdvancedLiquidityGrab(QuizRandom &random) {
    const double start = _randomBasePrice(random) + 10;
    const bool isBuy = random.nextBool();
    Series s(random, start, isBuy ? -1 : 1);
    s.repeat(6, &Series::up, 0.55);
    const double firstExtreme = s.p;
    s.doji(firstExtreme);
    s.repeat(3, &Series::down, 0.45);
    s.repeat(6, &Series::up, 0.5);
    const double extreme = s.level(firstExtreme, 0.15);
    s.doji(extreme);
    s.bear(extreme, 0.3);
    s.p = s.level(extreme, -0.3);
    s.repeat(5, &Series::down, 0.45);
    s.bull(s.p, 0.2);
    s.p = s.level(s.p, 0.2);
    s.repeat(4, &Series::up, 0.55);
    const double q = s.p;
    s.fixed(q, s.level(extreme, 1.0), s.level(q, -0.2), s.level(q, 0.1));
    s.bear(q, 0.6);
    s.bear(s.level(q, -0.6), 0.7);
    s.bear(s.level(q, -1.3), 0.5);
    const int revealCount = int(s.candles.size());
    s.p = s.level(q, -1.8);
    s.repeat(7, &Series::down, 1.0);
    if (isBuy) {
        return s.finish(revealCount, true, ScenarioType::supportBounce,
                        u"Świeca przebija dołek knotem, ale zamyka powyżej. To fałszywe wybicie pod poprzednie dołki "
                        u"- cena zebrała zlecenia i odwraca.",
                        u"The candle breaks through the low with a wick but closes above. This is a false breakout "
                        u"below previous lows - price grabbed liquidity and is reversing.");
    }
    return s.finish(revealCount, false, ScenarioType::resistanceRejection,
                    u"Świeca przebija szczyt knotem, ale zamyka poniżej. To fałszywe wybicie ponad poprzednie "
                    u"szczyty - cena zebrała zlecenia i odwraca.",
                    u"The candle breaks through the high with a wick but closes below. This is a false breakout "
                    u"above previous highs - price grabbed liquidity and is reversing.");
}

// ---- one-sided recipes: reversal figures -----------------------------------------------------------

BuySellQuiz BuySellQuizService::_generateAdvancedHeadShoulders(QuizRandom &random) {
    return _headShoulders(random, false);
}

BuySellQuiz BuySellQuizService::_generateAdvancedInverseHeadShoulders(QuizRandom &random) {
    return _headShoulders(random, true);
}

// Told on the top figure; the inverse runs mirrored but starts 20 higher and has a head candle of its own.
BuySellQuiz BuySellQuizService::_headShoulders(QuizRandom &random, bool inverse) {
    const double start = _randomBasePrice(random) + (inverse ? 20 : 0);
    Series s(random, start, inverse ? -1 : 1);
    s.repeat(8, &Series::up, 0.6);
    s.bull(s.p, 0.5);
    const double shoulder = s.level(s.p, 0.5);
    s.doji(shoulder);
    s.p = shoulder;
    s.repeat(3, &Series::down, 0.45);
    const double neck = s.p;
    s.bear(neck, 0.3);
    s.bull(s.level(neck, -0.3), 0.2);
    s.p = s.level(neck, -0.1);
    s.repeat(5, &Series::up, 0.55);
    const double head = s.level(shoulder, 1.5);
    s.bull(s.level(head, -0.5), 0.5);
    if (inverse)
        s.fixed(head + 0.1, head + 0.3, head - 0.4, head + 0.25);
    else
        s.fixed(head, head + 0.5, head - 0.3, head - 0.25);
    s.p = head;
    s.repeat(3, &Series::down, 0.5);
    s.bear(s.level(neck, 0.1), 0.3);
    s.bull(s.level(neck, -0.2), 0.15);
    s.p = s.level(neck, -0.05);
    s.repeat(3, &Series::up, 0.4);
    const double right = s.level(shoulder, -0.3);
    s.doji(right);
    s.bear(right, 0.35);
    s.bear(s.level(right, -0.35), 0.4);
    s.p = s.level(right, -0.75);
    s.repeat(4, &Series::down, 0.4);
    s.doji(s.level(neck, 0.2));
    const int revealCount = int(s.candles.size());
    s.bear(s.level(neck, 0.2), 0.7);
    s.p = s.level(neck, -0.5);
    s.repeat(6, &Series::down, 0.9);
    if (inverse) {
        return s.finish(revealCount, true, ScenarioType::trendReversal,
                        u"Widać trzy dołki - środkowy (głowa) jest najniższy, dwa boczne (ramiona) są wyższe i na "
                        u"podobnym poziomie. Cena właśnie odbiła od prawego ramienia i zmierza do linii szyi.",
                        u"You can see three lows - the middle one (head) is the lowest, the two sides (shoulders) are "
                        u"higher and at similar levels. Price just bounced off the right shoulder and is heading "
                        u"toward the neckline.");
    }
    return s.finish(revealCount, false, ScenarioType::trendReversal,
                    u"Widać trzy szczyty - środkowy (głowa) jest najwyższy, dwa boczne (ramiona) są niższe i na "
                    u"podobnym poziomie. Cena właśnie odbiła od prawego ramienia i zmierza do linii szyi.",
                    u"You can see three peaks - the middle one (head) is the highest, the two sides (shoulders) are "
                    u"lower and at similar levels. Price just bounced off the right shoulder and is heading toward "
                    u"the neckline.");
}

BuySellQuiz BuySellQuizService::_generateAdvancedDoubleTop(QuizRandom &random) {
    const double start = _randomBasePrice(random);
    Series s(random, start);
    s.opening(start, 0.35, 0.3);
    s.repeat(7, &Series::rising, 0.6);
    s.append(_bullishCandle(random, s.p, 0.6));
    const double top = s.p + 0.6;
    s.fixed(top, top + 0.5, top - 0.35, top - 0.3);
    s.append(_bearishCandle(random, top, 0.4));
    s.p = top - 0.4;
    s.repeat(8, &Series::falling, 0.5);
    const double trough = s.p;
    s.doji(trough);
    s.append(_bullishCandle(random, trough, 0.25));
    s.p = trough + 0.25;
    s.repeat(6, &Series::rising, 0.5);
    s.doji(s.p);
    s.append(_bullishCandle(random, s.p, 0.3));
    const double c = top - 0.15 + _smallNoise(random);
    s.fixed(c, top + 0.3, c - 0.4, c - 0.35);
    s.append(_bearishCandle(random, c, 0.45));
    s.p = c - 0.45;
    s.repeat(2, &Series::falling, 0.55);
    s.append(_bearishCandle(random, s.p, 0.5));
    s.p -= 0.5;
    s.repeat(3, &Series::falling, 0.4);
    s.append(_bearishCandle(random, trough + 0.45, 0.25));
    s.append(_bullishCandle(random, trough + 0.3, 0.1));
    const int revealCount = int(s.candles.size());
    s.append(_bearishCandle(random, trough + 0.4, 0.7));
    s.p = trough - 0.4;
    s.repeat(6, &Series::falling, 0.9);
    return s.finish(revealCount, false, ScenarioType::breakoutDown,
                    u"Widać dwa szczyty na podobnym poziomie (kształt litery M). Cena odbiła od drugiego szczytu i "
                    u"zmierza w dół. Przebicie dołka między szczytami potwierdzi formację.",
                    u"You can see two peaks at a similar level (M shape). Price bounced from the second peak and is "
                    u"heading down. Breaking below the trough between the peaks will confirm the pattern.");
}

BuySellQuiz BuySellQuizService::_generateAdvancedDoubleBottom(QuizRandom &random) {
    const double start = _randomBasePrice(random) + 18;
    Series s(random, start);
    s.opening(start, 0.3, 0.4);
    s.repeat(7, &Series::falling, 0.65);
    s.falling(0.8);
    const double bottom = s.p;
    s.fixed(bottom + 0.1, bottom + 0.25, bottom - 0.6, bottom + 0.2);
    s.append(_bullishCandle(random, bottom, 0.35));
    s.p = bottom + 0.35;
    s.repeat(3, &Series::rising, 0.5);
    s.repeat(5, &Series::rising, 0.55);
    const double peak = s.p;
    s.doji(peak);
    s.append(_bearishCandle(random, peak, 0.25));
    s.p = peak - 0.25;
    s.repeat(6, &Series::falling, 0.5);
    s.doji(s.p);
    const double m = _randomMove(random);
    s.append(_bearishCandle(random, s.p, 0.3 * m));
    const double d = bottom + 0.15 + _smallNoise(random);
    s.fixed(d + 0.05, d + 0.2, bottom - 0.2, d + 0.18);
    s.append(_bullishCandle(random, d, 0.4));
    s.p = d + 0.4;
    s.repeat(2, &Series::rising, 0.5);
    s.append(_bullishCandle(random, s.p, 0.6));
    s.p += 0.6;
    s.repeat(3, &Series::rising, 0.45);
    s.append(_bullishCandle(random, peak - 0.5, 0.35));
    s.append(_bearishCandle(random, peak - 0.3, 0.15));
    const int revealCount = int(s.candles.size());
    s.append(_bullishCandle(random, peak - 0.3, 0.8));
    s.p = peak + 0.5;
    s.repeat(6, &Series::rising, 0.9);
    return s.finish(revealCount, true, ScenarioType::breakoutUp,
                    u"Widać dwa dołki na podobnym poziomie (kształt litery W). Cena odbiła od drugiego dołka i "
                    u"zmierza w górę. Przełamanie szczytu między dołkami potwierdzi formację.",
                    u"You can see two lows at a similar level (W shape). Price bounced from the second low and is "
                    u"heading up. Breaking above the peak between the lows will confirm the pattern.");
}

BuySellQuiz BuySellQuizService::_generateAdvancedRisingWedge(QuizRandom &random) {
    Series s(random, _randomBasePrice(random));
    s.repeat(6, &Series::falling, 0.6);
    const double low1 = s.p;
    s.doji(low1);
    s.append(_bullishCandle(random, low1, 0.35));
    s.p = low1 + 0.35;
    s.repeat(5, &Series::rising, 0.5);
    const double high1 = s.p;
    s.doji(high1);
    s.repeat(3, &Series::falling, 0.35);
    const double low2 = s.p;
    s.append(_bullishCandle(random, low2, 0.2));
    s.p = low2 + 0.2;
    s.repeat(5, &Series::rising, 0.4);
    const double high2 = high1 + 0.6;
    s.doji(high2);
    s.p = high2;
    s.repeat(4, &Series::falling, 0.3);
    const double d = risingWedgeThirdSwing(s.p, low2);
    s.append(_bullishCandle(random, d, 0.15));
    s.p = d + 0.15;
    s.repeat(4, &Series::rising, 0.3);
    const double high3 = high2 + 0.35;
    s.append(_bullishCandle(random, high3 - 0.2, 0.2));
    s.fixed(high3, high3 + 0.6, high3 - 0.25, high3 - 0.2);
    s.append(_bearishCandle(random, high3, 0.3));
    s.append(_bearishCandle(random, high3 - 0.3, 0.45));
    s.append(_bearishCandle(random, high3 - 0.75, 0.5));
    s.append(_bullishCandle(random, high3 - 1.25, 0.15));
    s.append(_bearishCandle(random, high3 - 1.1, 0.35));
    s.append(_bearishCandle(random, high3 - 1.45, 0.4));
    s.doji(high3 - 1.85);
    const int revealCount = int(s.candles.size());
    s.p = high3 - 1.85;
    s.repeat(7, &Series::falling, 1.0);
    return s.finish(revealCount, false, ScenarioType::breakoutDown,
                    u"Widać zbieżne linie - cena tworzy wyższe szczyty i wyższe dołki, ale zakres się zwęża. Mimo "
                    u"wzrostowego wyglądu, to formacja poprzedzająca wybicie w dół.",
                    u"You can see converging lines - price is making higher highs and higher lows, but the range is "
                    u"narrowing. Despite the bullish appearance, this is a pattern preceding a downward breakout.");
}

BuySellQuiz BuySellQuizService::_generateAdvancedFallingWedge(QuizRandom &random) {
    Series s(random, _randomBasePrice(random) + 15);
    s.repeat(6, &Series::rising, 0.7);
    s.append(_bullishCandle(random, s.p, 0.9));
    const double high1 = s.p + 0.9;
    s.doji(high1);
    s.p = high1;
    s.repeat(5, &Series::falling, 0.55);
    const double low1 = s.p;
    s.doji(low1);
    s.repeat(3, &Series::rising, 0.4);
    const double high2 = s.p;
    s.append(_bearishCandle(random, high2, 0.2));
    s.p = high2 - 0.2;
    s.repeat(5, &Series::falling, 0.45);
    const double low2 = low1 - 0.5;
    s.doji(low2);
    s.p = low2;
    s.repeat(4, &Series::rising, 0.35);
    const double d = fallingWedgeThirdSwing(s.p, high2);
    s.append(_bearishCandle(random, d, 0.15));
    s.p = d - 0.15;
    s.repeat(5, &Series::falling, 0.35);
    const double low3 = low2 - 0.3;
    s.fixed(low3 + 0.1, low3 + 0.25, low3 - 0.5, low3 + 0.2);
    s.append(_bullishCandle(random, low3, 0.4));
    s.append(_bullishCandle(random, low3 + 0.4, 0.5));
    s.append(_bullishCandle(random, low3 + 0.9, 0.45));
    s.p = low3 + 1.35;
    // A breakout still under the third swing's turn needs a second push.
    if (s.p > d) {
        s.bullFromP(0.35);
    } else {
        s.bullFromP(0.4);
        s.bullFromP(0.4);
    }
    s.append(_bearishCandle(random, s.p, 0.2));
    const int revealCount = int(s.candles.size());
    s.p -= 0.2;
    s.repeat(7, &Series::rising, 1.0);
    return s.finish(revealCount, true, ScenarioType::breakoutUp,
                    u"Widać zbieżne linie - cena tworzy niższe szczyty i niższe dołki, ale zakres się zwęża. Mimo "
                    u"spadkowego wyglądu, to formacja poprzedzająca wybicie w górę.",
                    u"You can see converging lines - price is making lower highs and lower lows, but the range is "
                    u"narrowing. Despite the bearish appearance, this is a pattern preceding an upward breakout.");
}

// ---- one-sided recipes: trends, levels and extremes ------------------------------------------------

BuySellQuiz BuySellQuizService::_generateAdvancedBearishFlag(QuizRandom &random) {
    Series s(random, _randomBasePrice(random) + 18);
    s.repeat(6, &Series::falling, 0.6);
    s.repeat(7, &Series::falling, 0.95);
    s.doji(s.p);
    s.repeat(3, &Series::rising, 0.4);
    for (int i = 0; i < 6; ++i)
        s.flagStep(false);
    s.bullFromP(0.2);
    s.fixed(s.p, s.p + 0.5, s.p - 0.2, s.p - 0.15);
    s.bearFromP(0.4);
    s.bearFromP(0.5);
    s.bearFromP(0.6);
    s.bullFromP(0.1);
    const int revealCount = int(s.candles.size());
    s.repeat(8, &Series::falling, 0.95);
    return s.finish(revealCount, false, ScenarioType::trendContinuation,
                    u"Widać silny ruch spadkowy (kilka dużych czerwonych świec), a potem krótką korektę w górę. "
                    u"Korekta jest płytka i kontrolowana - typowa flaga przed kontynuacją spadków.",
                    u"You can see a strong downward move (several large red candles), then a short upward "
                    u"correction. The correction is shallow and controlled - typical flag before continuation of "
                    u"the decline.");
}

BuySellQuiz BuySellQuizService::_generateAdvancedBullishFlag(QuizRandom &random) {
    Series s(random, _randomBasePrice(random));
    s.repeat(6, &Series::rising, 0.6);
    s.repeat(7, &Series::rising, 1.0);
    s.doji(s.p);
    s.repeat(3, &Series::falling, 0.4);
    for (int i = 0; i < 6; ++i)
        s.flagStep(true);
    s.bearFromP(0.25);
    s.fixed(s.p + 0.1, s.p + 0.2, s.p - 0.5, s.p + 0.15);
    s.bullFromP(0.4);
    s.bullFromP(0.5);
    s.bullFromP(0.6);
    s.bearFromP(0.1);
    const int revealCount = int(s.candles.size());
    s.repeat(8, &Series::rising, 0.95);
    return s.finish(revealCount, true, ScenarioType::trendContinuation,
                    u"Widać silny ruch wzrostowy (kilka dużych zielonych świec), a potem krótką korektę w formie "
                    u"kanału. Korekta jest płytka i kontrolowana - typowa flaga przed kontynuacją.",
                    u"You can see a strong upward move (several large green candles), then a short correction in the "
                    u"form of a channel. The correction is shallow and controlled - typical flag before "
                    u"continuation.");
}

BuySellQuiz BuySellQuizService::_generateAdvancedBrokenSupportRetest(QuizRandom &random) {
    Series s(random, _randomBasePrice(random) + 15);
    s.repeat(6, &Series::falling, 0.55);
    const double support = s.p - 0.5;
    s.bearFromP(0.4);
    s.doji(s.p);
    s.fixed(s.p, s.p + 0.35, support - 0.3, s.p + 0.3);
    s.repeat(4, &Series::rising, 0.45);
    s.repeat(4, &Series::falling, 0.5);
    s.doji(s.p);
    s.levelWick(s.p, support - 0.15, s.p + 0.2, s.p + 0.1, -1, 0.15);
    s.repeat(5, &Series::falling, 0.7);
    s.append(_bearishCandle(random, support - 1.4, 0.6));
    s.append(_bearishCandle(random, support - 2, 0.5));
    s.p = support - 2.5;
    s.repeat(5, &Series::rising, 0.5);
    s.append(_bullishCandle(random, s.p, 0.35));
    s.doji(support - 0.25);
    s.fixed(support - 0.25, support + 0.25, support - 0.5, support - 0.45);
    s.p = support - 0.25;
    s.bearFromP(0.4);
    s.bearFromP(0.35);
    s.bullFromP(0.1);
    s.bearFromP(0.25);
    const int revealCount = int(s.candles.size());
    s.repeat(7, &Series::falling, 0.9);
    return s.finish(revealCount, false, ScenarioType::breakoutDown,
                    u"Cena wcześniej odbijała od poziomu jako wsparcia. Teraz przebiła go w dół i wraca do "
                    u"retestowania. Poziom, który był wsparciem, teraz działa jako opór.",
                    u"Price previously bounced off this level as support. Now it broke below and is returning to "
                    u"retest. The level that was support now acts as resistance.");
}

BuySellQuiz BuySellQuizService::_generateAdvancedBrokenResistanceRetest(QuizRandom &random) {
    Series s(random, _randomBasePrice(random));
    s.repeat(6, &Series::rising, 0.6);
    const double resistance = s.p + 0.5;
    s.bullFromP(0.4);
    s.doji(s.p);
    s.fixed(s.p, resistance + 0.35, s.p - 0.4, s.p - 0.3);
    s.repeat(4, &Series::falling, 0.45);
    s.repeat(4, &Series::rising, 0.5);
    s.doji(s.p);
    s.levelWick(s.p, resistance + 0.2, s.p - 0.2, s.p - 0.1, 1, 0.2);
    s.repeat(5, &Series::rising, 0.7);
    s.append(_bullishCandle(random, resistance + 1.4, 0.6));
    s.append(_bullishCandle(random, resistance + 2, 0.5));
    s.p = resistance + 2.5;
    s.repeat(5, &Series::falling, 0.5);
    s.append(_bearishCandle(random, s.p, 0.35));
    s.doji(resistance + 0.25);
    s.fixed(resistance + 0.35, resistance + 0.5, resistance - 0.2, resistance + 0.45);
    s.p = resistance + 0.25;
    s.bullFromP(0.4);
    s.bullFromP(0.35);
    s.bearFromP(0.15);
    s.bullFromP(0.25);
    const int revealCount = int(s.candles.size());
    s.repeat(7, &Series::rising, 0.9);
    return s.finish(revealCount, true, ScenarioType::breakoutUp,
                    u"Cena wcześniej odbiła od poziomu jako oporu. Teraz przebiła go w górę i wraca do "
                    u"retestowania. Poziom, który był oporem, teraz działa jako wsparcie.",
                    u"Price previously bounced off this level as resistance. Now it broke above and is returning to "
                    u"retest. The level that was resistance now acts as support.");
}

BuySellQuiz BuySellQuizService::_generateAdvancedOverboughtReversal(QuizRandom &random) {
    Series s(random, _randomBasePrice(random));
    for (int i = 0; i < 6; ++i)
        s.sideways(0.35, 0.15);
    for (int i = 0; i < 8; ++i)
        s.chainedRising(0.85 - 0.03 * i);
    s.doji(s.p);
    s.repeat(3, &Series::falling, 0.4);
    s.bullFromP(0.2);
    s.repeat(5, &Series::chainedRising, 0.5);
    s.doji(s.p);
    s.bullFromP(0.3);
    s.bullFromP(0.4);
    s.bullFromP(0.3);
    s.fixed(s.p, s.p + 0.85, s.p - 0.15, s.p + 0.1);
    s.fixed(s.p, s.p + 1.1, s.p - 0.3, s.p - 0.25);
    s.bearFromP(0.5);
    s.bearFromP(0.45);
    const int revealCount = int(s.candles.size());
    s.repeat(8, &Series::falling, 0.85);
    return s.finish(revealCount, false, ScenarioType::overbought,
                    u"Widać serię silnych świec wzrostowych z rzędu. Cena znacząco oddaliła się od poprzednich "
                    u"poziomów. Pojawia się świeca z długim górnym knotem pokazująca pierwszy opór sprzedających.",
                    u"You can see a series of strong bullish candles in a row. Price has moved significantly away "
                    u"from previous levels. A candle with a long upper wick appears showing first resistance from "
                    u"sellers.");
}

BuySellQuiz BuySellQuizService::_generateAdvancedOversoldReversal(QuizRandom &random) {
    Series s(random, _randomBasePrice(random) + 22);
    for (int i = 0; i < 6; ++i)
        s.sideways(0.35, 0.15);
    for (int i = 0; i < 8; ++i)
        s.chainedFalling(0.9 - 0.03 * i);
    s.doji(s.p);
    s.repeat(3, &Series::rising, 0.4);
    s.bearFromP(0.2);
    s.repeat(5, &Series::chainedFalling, 0.45);
    s.doji(s.p);
    s.bearFromP(0.25);
    s.bearFromP(0.35);
    s.bearFromP(0.25);
    s.fixed(s.p, s.p + 0.15, s.p - 0.9, s.p - 0.1);
    s.fixed(s.p, s.p + 0.35, s.p - 1.2, s.p + 0.3);
    s.bullFromP(0.5);
    s.bullFromP(0.45);
    const int revealCount = int(s.candles.size());
    s.repeat(8, &Series::rising, 0.85);
    return s.finish(revealCount, true, ScenarioType::oversold,
                    u"Widać serię silnych świec spadkowych z rzędu. Cena znacząco oddaliła się od poprzednich "
                    u"poziomów. Pojawia się świeca z długim dolnym knotem pokazująca pierwszy opór kupujących.",
                    u"You can see a series of strong bearish candles in a row. Price has moved significantly away "
                    u"from previous levels. A candle with a long lower wick appears showing first resistance from "
                    u"buyers.");
}

BuySellQuiz BuySellQuizService::_generateAdvancedLowerHighTrend(QuizRandom &random) {
    Series s(random, _randomBasePrice(random) + 18);
    for (int i = 0; i < 6; ++i)
        s.unevenSideways(0.4, 0.15, 0.2);
    s.repeat(7, &Series::falling, 0.7);
    const double low1 = s.p;
    s.doji(low1);
    s.repeat(4, &Series::rising, 0.55);
    const double high1 = s.p;
    s.doji(high1);
    s.repeat(6, &Series::falling, 0.65);
    s.append(_bearishCandle(random, low1 - 0.5, 0.5));
    s.doji(low1 - 1);
    s.p = low1 - 1;
    s.repeat(5, &Series::rising, 0.45);
    const double q = lowerHighTop(s.p, high1);
    s.append(_bullishCandle(random, q - 0.2, 0.2));
    s.doji(q);
    s.fixed(q, q + 0.7, q - 0.2, q - 0.15);
    s.p = q;
    s.bearFromP(0.35);
    s.bearFromP(0.45);
    s.bullFromP(0.15);
    s.bearFromP(0.25);
    const int revealCount = int(s.candles.size());
    s.repeat(8, &Series::falling, 0.85);
    return s.finish(revealCount, false, ScenarioType::trendContinuation,
                    u"Widać strukturę opadających szczytów - każdy kolejny szczyt jest niżej niż poprzedni. Cena "
                    u"właśnie wykonała korektę w górę i tworzy niższy szczyt.",
                    u"You can see a structure of declining highs - each subsequent high is lower than the previous "
                    u"one. Price just made an upward correction and is forming a lower high.");
}

BuySellQuiz BuySellQuizService::_generateAdvancedHigherLowTrend(QuizRandom &random) {
    Series s(random, _randomBasePrice(random));
    for (int i = 0; i < 6; ++i)
        s.sideways(0.4, 0.2);
    s.repeat(6, &Series::rising, 0.8);
    s.rising(1.0);
    const double high1 = s.p;
    s.doji(high1);
    s.repeat(4, &Series::falling, 0.55);
    const double low1 = s.p;
    s.doji(low1);
    s.repeat(6, &Series::rising, 0.75);
    const double h = high1 + 1.5 + _smallNoise(random);
    s.append(_bullishCandle(random, h - 0.5, 0.5));
    s.p = h;
    s.repeat(4, &Series::falling, 0.5);
    s.repeat(2, &Series::standing, 0.3);
    s.falling(0.35);
    s.p = higherLowPullback(s.p, low1, random);
    s.doji(s.p);
    s.fixed(s.p, s.p + 0.2, s.p - 0.8, s.p + 0.15);
    s.bullFromP(0.3);
    s.bullFromP(0.45);
    s.bearFromP(0.15);
    const int revealCount = int(s.candles.size());
    s.repeat(8, &Series::rising, 0.85);
    return s.finish(revealCount, true, ScenarioType::trendContinuation,
                    u"Widać strukturę rosnących dołków - każdy kolejny dołek jest wyżej niż poprzedni. Cena właśnie "
                    u"wykonała korektę i tworzy wyższy dołek z świecą odrzucającą niższe ceny.",
                    u"You can see a structure of rising lows - each subsequent low is higher than the previous one. "
                    u"Price just made a correction and is forming a higher low with a candle rejecting lower "
                    u"prices.");
}

BuySellQuiz BuySellQuizService::_generateAdvancedResistanceRejection(QuizRandom &random) {
    Series s(random, _randomBasePrice(random));
    s.repeat(6, &Series::rising, 0.65);
    s.bullFromP(0.5);
    const double resistance = s.p;
    s.doji(resistance);
    s.fixed(resistance, resistance + 0.5, resistance - 0.3, resistance - 0.25);
    s.repeat(5, &Series::falling, 0.5);
    s.doji(s.p);
    s.repeat(5, &Series::rising, 0.45);
    s.bullFromP(0.35);
    s.repeat(3, &Series::rising, 0.35);
    s.doji(resistance - 0.1);
    s.fixed(resistance - 0.1, resistance + 0.3, resistance - 0.35, resistance - 0.3);
    s.p = resistance - 0.1;
    s.bearFromP(0.3);
    s.repeat(3, &Series::falling, 0.4);
    s.repeat(4, &Series::rising, 0.3);
    s.doji(s.p);
    s.fixed(resistance - 0.2, resistance + 0.25, resistance - 0.6, resistance - 0.55);
    s.p = resistance - 0.2;
    s.bearFromP(0.45);
    s.bearFromP(0.5);
    s.doji(s.p);
    s.bearFromP(0.35);
    s.bullFromP(0.15);
    const int revealCount = int(s.candles.size());
    s.repeat(7, &Series::falling, 0.9);
    return s.finish(revealCount, false, ScenarioType::resistanceRejection,
                    u"Na wykresie widać poziom, który trzykrotnie zatrzymał wzrosty. Przy każdym teście świece mają "
                    u"coraz dłuższe górne knoty - pokazują rosnącą presję sprzedających.",
                    u"The chart shows a level that stopped rises three times. With each test, candles have longer "
                    u"upper wicks - showing increasing selling pressure.");
}

BuySellQuiz BuySellQuizService::_generateAdvancedSupportBounce(QuizRandom &random) {
    Series s(random, _randomBasePrice(random) + 20);
    s.repeat(4, &Series::rising, 1.0);
    for (int i = 0; i < 3; ++i)
        s.sideways(0.4, 0.2);
    s.rising(0.8);
    s.repeat(6, &Series::falling, 0.7);
    const double support = s.p;
    const double n = _smallNoise(random);
    s.fixed(support, support + 0.2, support - 1 - n, support + 0.15);
    s.rising(0.5);
    s.repeat(5, &Series::rising, 0.6);
    s.repeat(3, &Series::standing, 0.3);
    s.repeat(5, &Series::falling, 0.5);
    const double second = support + 0.2 + _smallNoise(random);
    s.doji(second);
    s.p = second;
    s.repeat(4, &Series::rising, 0.5);
    s.repeat(2, &Series::standing, 0.3);
    s.repeat(5, &Series::falling, 0.45);
    const double t = support + 0.1 + _smallNoise(random);
    s.fixed(t + 0.1, t + 0.25, support - 0.3, t + 0.2);
    s.append(_bearishCandle(random, t, 0.2));
    s.fixed(t - 0.25, t + 0.6, t - 0.3, t + 0.55);
    const int revealCount = int(s.candles.size());
    s.p = t + 0.55;
    s.repeat(7, &Series::rising, 0.9);
    return s.finish(revealCount, true, ScenarioType::supportBounce,
                    u"Na wykresie widać poziom (przerywana linia), który trzykrotnie zatrzymał spadki. Ostatnia "
                    u"świeca ma długi dolny knot - pokazuje odrzucenie niższych cen.",
                    u"The chart shows a level (dashed line) that stopped declines three times. The last candle has a "
                    u"long lower wick - showing rejection of lower prices.");
}

} // namespace chart_quiz
