#include "services/trading_sandbox/buy_sell_quiz_service.h"

#include "services/trading_sandbox/quiz_random.h"

#include <algorithm>
#include <stdexcept>

namespace chart_quiz {

namespace {

const std::array<QString, 15> &symbols() {
    static const std::array<QString, 15> list = {
        QStringLiteral("EUR/USD"), QStringLiteral("GBP/USD"), QStringLiteral("USD/JPY"), QStringLiteral("AUD/USD"),
        QStringLiteral("USD/CAD"), QStringLiteral("Gold"),    QStringLiteral("Silver"),  QStringLiteral("BTC/USD"),
        QStringLiteral("ETH/USD"), QStringLiteral("S&P 500"), QStringLiteral("NZD/USD"), QStringLiteral("EUR/GBP"),
        QStringLiteral("USD/CHF"), QStringLiteral("XRP/USD"), QStringLiteral("SOL/USD"),
    };
    return list;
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
    return generate(recipes.at(random.nextInt(int(recipes.size()))), random);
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
    // The one-sided recipes (the first sixteen) are not built yet.
    static const std::array<Generator, recipeCount> generators = {
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        &_generateAdvancedFakeBreakout,
        &_generateAdvancedTrendExhaustion,
        &_generateAdvancedRangeBreakout,
        &_generateAdvancedLiquidityGrab,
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
    return symbols().at(size_t(random.nextInt(int(symbols().size()))));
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

} // namespace chart_quiz
