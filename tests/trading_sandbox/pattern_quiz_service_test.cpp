#include "services/trading_sandbox/pattern_quiz_service.h"
#include "services/trading_sandbox/quiz_random.h"

#include <gtest/gtest.h>

#include <map>

using namespace chart_quiz;
using Type = ChartPatternType;

namespace {

// A seeded source that keeps every draw, so a test can read back the lengths a generator drew.
class DrawLog final : public QuizRandom {
public:
    explicit DrawLog(std::uint64_t seed) : _rest(seed) {}
    double nextDouble() override {
        draws.append(_rest.nextDouble());
        return draws.back();
    }
    QList<double> draws;

private:
    SeededQuizRandom _rest;
};

bool ohlcValid(const QuizCandle &c) {
    return c.high >= std::max(c.open, c.close) && c.low <= std::min(c.open, c.close);
}

bool candleRises(const QuizCandle &c) {
    return c.close > c.open;
}

} // namespace

// Before every pass, the first k included, one draw; the loop stops once the pass index reaches k plus it.
TEST(PatternRedrawnLoop, DrawsBeforeEveryPass) {
    struct Row {
        const char *name;
        int k;
        int n;
        QList<double> draws;
        int passes;
    };
    // draw(3): below 1/3 gives 0, up to 2/3 gives 1, above gives 2.
    const Row rows[] = {
        {"stops at k", 5, 3, {0.9, 0.9, 0.9, 0.9, 0.9, 0.1}, 5},
        {"one more", 5, 3, {0.1, 0.1, 0.1, 0.1, 0.1, 0.5, 0.5}, 6},
        {"two more", 5, 3, {0.0, 0.0, 0.0, 0.0, 0.0, 0.9, 0.9, 0.9}, 7},
        {"a later low draw ends it early", 5, 3, {0.0, 0.0, 0.0, 0.0, 0.0, 0.9, 0.1}, 6},
        {"no pass at all", 0, 2, {0.2}, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedQuizRandom random(row.draws, 0.0);
        QList<qsizetype> seenAtPass;
        const int passes =
            PatternQuizService::_redrawnLoop(random, row.k, row.n, [&] { seenAtPass.append(random.consumed()); });
        EXPECT_EQ(passes, row.passes);
        // Every draw scripted was made: one before each pass and the one that stopped the loop.
        EXPECT_EQ(random.consumed(), row.passes + 1);
        for (int i = 0; i < seenAtPass.size(); ++i)
            EXPECT_EQ(seenAtPass.at(i), i + 1);
    }
}

TEST(PatternRedrawnLoop, PassCountsFollowTheirTable) {
    struct Row {
        int n;
        QList<double> shares; // of K, K + 1, ...
    };
    const Row rows[] = {
        {2, {1.0 / 2, 1.0 / 2}},
        {3, {1.0 / 3, 4.0 / 9, 2.0 / 9}},
        {4, {1.0 / 4, 3.0 / 8, 9.0 / 32, 3.0 / 32}},
    };
    SeededQuizRandom random(2026);
    constexpr int runs = 40000;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.n);
        std::map<int, int> counts;
        for (int i = 0; i < runs; ++i)
            ++counts[PatternQuizService::_redrawnLoop(random, 5, row.n, [] {})];
        EXPECT_EQ(counts.begin()->first, 5);
        EXPECT_EQ(counts.rbegin()->first, 5 + row.n - 1);
        for (int extra = 0; extra < row.shares.size(); ++extra)
            EXPECT_NEAR(counts[5 + extra] / double(runs), row.shares.at(extra), 0.01) << "K + " << extra;
    }
}

// Our own shuffle over the declaration order: all-zero draws rotate the pool by one and swap the pair, draws
// near 1 leave both in place.
TEST(PatternOptions, ScriptedShufflesAreFixed) {
    ScriptedQuizRandom low({}, 0.0);
    EXPECT_EQ(PatternQuizService::_generateOptions(Type::doji, low), (QList<Type>{Type::doubleBottom, Type::doji}));
    EXPECT_EQ(low.consumed(), 45);
    ScriptedQuizRandom high({}, 0.999);
    EXPECT_EQ(PatternQuizService::_generateOptions(Type::doji, high), (QList<Type>{Type::doji, Type::doubleTop}));
    ScriptedQuizRandom again({}, 0.999);
    EXPECT_EQ(PatternQuizService::_generateOptions(Type::doubleTop, again),
              (QList<Type>{Type::doubleTop, Type::doubleBottom}));
}

TEST(PatternOptions, TheOtherIsAnyOfTheRestAndEitherComesFirst) {
    SeededQuizRandom random(45);
    constexpr int runs = 44000;
    std::map<Type, int> others;
    int correctFirst = 0;
    for (int i = 0; i < runs; ++i) {
        const QList<Type> options = PatternQuizService::_generateOptions(Type::hammer, random);
        ASSERT_EQ(options.size(), 2);
        ASSERT_NE(options.at(0), options.at(1));
        ASSERT_TRUE(options.contains(Type::hammer));
        ++others[options.at(0) == Type::hammer ? options.at(1) : options.at(0)];
        correctFirst += options.at(0) == Type::hammer;
    }
    EXPECT_EQ(others.size(), 44u);
    for (const auto &[type, count] : others)
        EXPECT_NEAR(count, runs / 44, 150) << toString(type).toStdString();
    for (const Type harmonic : {Type::abcd, Type::gartley, Type::butterfly, Type::bat, Type::crab})
        EXPECT_GT(others[harmonic], 0);
    EXPECT_NEAR(correctFirst / double(runs), 0.5, 0.015);
}

// The first forty values have a generator each, and a question's first draw picks one of them, draw(40).
TEST(PatternQuestions, EveryPatternButTheHarmonicOnesHasAGenerator) {
    const QList<Type> &available = PatternQuizService::availablePatterns();
    ASSERT_EQ(available.size(), 40);
    SeededQuizRandom random(17);
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(available.at(i), Type(i));
        EXPECT_EQ(PatternQuizService::generate(Type(i), random).correctPattern, Type(i));
    }
    for (const Type harmonic : {Type::abcd, Type::gartley, Type::butterfly, Type::bat, Type::crab})
        EXPECT_THROW(PatternQuizService::generate(harmonic, random), std::logic_error);
    const std::pair<double, Type> firstDraws[] = {{0.0, Type::doubleTop},
                                                  {20.5 / 40, Type::dragonflyDoji},
                                                  {36.5 / 40, Type::cupAndHandle},
                                                  {0.9999, Type::descendingChannel}};
    for (const auto &[draw, type] : firstDraws) {
        ScriptedQuizRandom scripted({draw}, 0.5);
        EXPECT_EQ(PatternQuizService::getRandomQuiz(scripted).correctPattern, type) << draw;
    }
}

// The frame of every candlestick generator over many seeds: counts, validity, the start and the chained walk.
TEST(PatternQuestions, EveryCandlestickGeneratorKeepsItsFrame) {
    struct Row {
        Type type;
        double lift;
        int legFrom; // K of the leg's K + draw(n)
        int legDraw;
        int patternCandles;
        int outcomeFrom; // the outcome's redrawn K + draw(3)
    };
    const Row rows[] = {
        {Type::doji, 0, 6, 4, 1, 4},
        {Type::dragonflyDoji, 0.02, 6, 4, 1, 5},
        {Type::gravestoneDoji, 0, 6, 4, 1, 5},
        {Type::hammer, 0.02, 7, 4, 1, 5},
        {Type::invertedHammer, 0.02, 7, 4, 1, 5},
        {Type::shootingStar, 0, 7, 4, 1, 5},
        {Type::hangingMan, 0, 7, 4, 1, 5},
        {Type::bullishEngulfing, 0.02, 7, 4, 2, 5},
        {Type::bearishEngulfing, 0, 7, 4, 2, 5},
        {Type::morningstar, 0.02, 6, 4, 3, 5},
        {Type::eveningStar, 0, 6, 4, 3, 5},
        {Type::threeWhiteSoldiers, 0.015, 5, 3, 3, 4},
        {Type::threeBlackCrows, 0, 5, 3, 3, 4},
        {Type::tweezerTop, 0, 6, 4, 2, 5},
        {Type::tweezerBottom, 0.02, 6, 4, 2, 5},
        {Type::piercingLine, 0.02, 6, 4, 2, 5},
        {Type::darkCloudCover, 0, 6, 4, 2, 5},
    };
    std::uint64_t seed = 1;
    for (const Row &row : rows) {
        SCOPED_TRACE(toString(row.type).toStdString());
        std::map<int, int> outcomes;
        for (int run = 0; run < 150; ++run) {
            DrawLog random(seed++);
            const ChartPatternQuiz quiz = PatternQuizService::generate(row.type, random);
            // The draws: base, context length, four per context candle, (the doji's direction,) the leg length.
            const double base = 1.08 + random.draws.at(0) * 0.15;
            const int context = 12 + int(random.draws.at(1) * 8);
            const int legAt = 2 + 4 * context + (row.type == Type::doji ? 1 : 0);
            const int leg = row.legFrom + int(random.draws.at(legAt) * row.legDraw);
            ASSERT_EQ(quiz.revealCount, context + leg + row.patternCandles);
            const int outcome = int(quiz.candles.size()) - quiz.revealCount;
            ASSERT_GE(outcome, row.outcomeFrom);
            ASSERT_LE(outcome, row.outcomeFrom + 2);
            ++outcomes[outcome];

            EXPECT_EQ(quiz.correctPattern, row.type);
            EXPECT_TRUE(quiz.options.contains(row.type));
            EXPECT_FALSE(quiz.hint.isEmpty());
            EXPECT_FALSE(quiz.hintEn.isEmpty());
            EXPECT_DOUBLE_EQ(quiz.candles.front().open, base + row.lift);
            for (int i = 1; i < context + leg; ++i)
                ASSERT_EQ(quiz.candles.at(i).open, quiz.candles.at(i - 1).close) << "candle " << i;
            for (int i = 0; i < quiz.candles.size(); ++i)
                ASSERT_TRUE(ohlcValid(quiz.candles.at(i))) << "candle " << i;
            // The outcome runs the way the pattern signals; the doji's goes either way.
            if (row.type != Type::doji) {
                for (int i = quiz.revealCount; i < quiz.candles.size(); ++i)
                    ASSERT_EQ(candleRises(quiz.candles.at(i)), isBullish(row.type)) << "outcome candle " << i;
            }
        }
        EXPECT_EQ(outcomes.size(), 3u);
    }
}

// The fixed offsets that make each pattern what it is.
TEST(PatternQuestions, PatternCandlesHoldTheirShapes) {
    constexpr double eps = 1e-12;
    for (int seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        SeededQuizRandom random(seed);
        const auto make = [&](Type type) {
            return PatternQuizService::generate(type, random);
        };
        // P, the leg's last close, and the pattern's candles.
        const auto parts = [](const ChartPatternQuiz &quiz, int count) {
            QList<QuizCandle> pattern = quiz.candles.mid(quiz.revealCount - count, count);
            return std::pair{quiz.candles.at(quiz.revealCount - count - 1).close, pattern};
        };

        for (const Type type : {Type::tweezerTop, Type::tweezerBottom}) {
            const auto [p, c] = parts(make(type), 2);
            const double sign = type == Type::tweezerTop ? 1 : -1;
            const double extreme = p + sign * 0.0015;
            EXPECT_NEAR(sign > 0 ? c[0].high : c[0].low, extreme, eps);
            EXPECT_NEAR(sign > 0 ? c[1].high : c[1].low, extreme, eps);
            EXPECT_NEAR(c[1].close, p, eps);
        }
        for (const Type type : {Type::morningstar, Type::eveningStar}) {
            const auto [p, c] = parts(make(type), 3);
            EXPECT_NEAR(c[2].close, c[0].open, eps);
            EXPECT_NEAR(c[0].open, p, eps);
        }
        for (const Type type : {Type::bullishEngulfing, Type::bearishEngulfing}) {
            const auto [p, c] = parts(make(type), 2);
            const double sign = type == Type::bullishEngulfing ? 1 : -1;
            const double body = std::abs(c[0].close - c[0].open);
            EXPECT_NEAR(c[1].open, c[0].close - sign * 0.0003, eps);
            const double beyond = sign * (c[1].close - c[0].open) / body;
            EXPECT_GE(beyond, 1.5 - 1e-9);
            EXPECT_LE(beyond, 2.5 + 1e-9);
        }
        for (const Type type : {Type::threeWhiteSoldiers, Type::threeBlackCrows}) {
            const auto [p, c] = parts(make(type), 3);
            const double sign = type == Type::threeWhiteSoldiers ? 1 : -1;
            double previous = p;
            for (const QuizCandle &candle : c) {
                EXPECT_NEAR(candle.open, previous + sign * 0.0002, eps);
                EXPECT_NEAR(sign > 0 ? candle.high - candle.close : candle.close - candle.low, 0.0002, eps);
                EXPECT_NEAR(sign > 0 ? candle.open - candle.low : candle.high - candle.open, 0.0002, eps);
                previous = sign > 0 ? candle.high : candle.low;
            }
        }
        for (const Type type : {Type::piercingLine, Type::darkCloudCover}) {
            const auto [p, c] = parts(make(type), 2);
            const double sign = type == Type::piercingLine ? 1 : -1;
            const double body = std::abs(c[0].close - c[0].open);
            EXPECT_NEAR(c[1].close, c[0].open - sign * 0.25 * body, eps);
            EXPECT_GT(sign * (c[1].close - (c[0].open + c[0].close) / 2), 0);
        }
        // Short wicks of 0.3 bodies on the body's side of the four long-wick candles.
        for (const Type type : {Type::hammer, Type::hangingMan, Type::invertedHammer, Type::shootingStar}) {
            const auto [p, c] = parts(make(type), 1);
            const double body = std::abs(c[0].close - c[0].open);
            const bool upper = type == Type::hammer || type == Type::hangingMan;
            const double shortWick =
                upper ? c[0].high - std::max(c[0].open, c[0].close) : std::min(c[0].open, c[0].close) - c[0].low;
            EXPECT_NEAR(shortWick, 0.3 * body, eps) << toString(type).toStdString();
        }
        // A single-candle pattern's outcome starts at its open, not its close.
        for (const Type type : {Type::doji, Type::dragonflyDoji, Type::gravestoneDoji, Type::hammer,
                                Type::invertedHammer, Type::shootingStar, Type::hangingMan}) {
            const ChartPatternQuiz quiz = make(type);
            EXPECT_EQ(quiz.candles.at(quiz.revealCount).open, quiz.candles.at(quiz.revealCount - 1).open)
                << toString(type).toStdString();
        }
    }
}
