#include "services/trading_sandbox/pattern_quiz_service.h"
#include "services/trading_sandbox/quiz_random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>

using namespace chart_quiz;
using Type = ChartPatternType;

namespace {

// A seeded source that keeps its draws and refuses to go on past a budget: a run that lost its way fails
// at once instead of hanging the test. Clearing the draws renews the budget.
class FigureDraws final : public QuizRandom {
public:
    explicit FigureDraws(std::uint64_t seed) : _rest(seed) {}
    double nextDouble() override {
        if (draws.size() >= 20000)
            throw std::runtime_error("a question took more than 20000 draws");
        draws.append(_rest.nextDouble());
        return draws.back();
    }
    QList<double> draws;

private:
    SeededQuizRandom _rest;
};

constexpr double tiny = 1e-12;

enum class CandleKind { rising, falling, doji, any };

// A doji's close lies within 0.0001 of its open and its range is at least 0.0008 each way; every step or
// chained candle of a figure has a body of 0.0004 or more.
bool isDoji(const QuizCandle &c) {
    return std::abs(c.close - c.open) <= 0.0001 + tiny && c.high - c.open >= 0.0008 - tiny;
}

CandleKind kindOf(const QuizCandle &c) {
    if (isDoji(c))
        return CandleKind::doji;
    return c.close > c.open ? CandleKind::rising : CandleKind::falling;
}

bool wellFormed(const QuizCandle &c) {
    return std::isfinite(c.open) && std::isfinite(c.close) && c.high >= std::max(c.open, c.close) &&
           c.low <= std::min(c.open, c.close);
}

const char *name(Type type) {
    static std::map<Type, std::string> names;
    auto &text = names[type];
    if (text.empty())
        text = toString(type).toStdString();
    return text.c_str();
}

// Where the figure starts: after the context and, where there is one, the trend leg, whose length is the
// draw right after the context's (base, context length, four draws per context candle).
struct FigureLayout {
    int context;
    int leg;
    int figureStart() const { return context + leg; }
};

FigureLayout layoutOf(const FigureDraws &log, int legFrom, int legDraw) {
    const int context = 12 + int(log.draws.at(1) * 8);
    const int leg = legDraw > 0 ? legFrom + int(log.draws.at(2 + 4 * context) * legDraw) : 0;
    return {context, leg};
}

struct BuiltFigure {
    ChartPatternQuiz quiz;
    FigureLayout layout;
    double c;                  // the close before the figure
    QList<QuizCandle> candles; // the figure's own candles

    const QuizCandle &outcome(int i) const { return quiz.candles.at(quiz.revealCount + i); }
};

struct FigureFrame {
    Type type;
    double lift;
    int legFrom; // the trend leg's K + draw(n), drawn once; n = 0 without a leg
    int legDraw;
    int figureMin; // candles of the figure
    int figureMax;
    CandleKind last; // the last candle shown and the one before it
    CandleKind beforeLast;
    int outcomeFrom; // the outcome's redrawn K + draw(n) and its direction (0 either way)
    int outcomeDraw;
    int outcomeWay;
};

// The frame of every chart figure, as the pattern table gives it.
const FigureFrame figureFrames[] = {
    {Type::doubleTop, 0, 8, 6, 10, 14, CandleKind::falling, CandleKind::doji, 5, 4, -1},
    {Type::doubleBottom, 0.02, 8, 6, 10, 14, CandleKind::rising, CandleKind::doji, 5, 4, 1},
    {Type::tripleTop, 0, 8, 6, 14, 18, CandleKind::falling, CandleKind::doji, 6, 4, -1},
    {Type::tripleBottom, 0.025, 8, 6, 14, 18, CandleKind::rising, CandleKind::doji, 6, 4, 1},
    {Type::headAndShoulders, 0, 5, 3, 15, 15, CandleKind::falling, CandleKind::doji, 5, 3, -1},
    {Type::inverseHeadAndShoulders, 0.03, 5, 3, 15, 15, CandleKind::rising, CandleKind::doji, 5, 3, 1},
    {Type::roundingTop, 0, 6, 3, 8, 11, CandleKind::falling, CandleKind::falling, 5, 3, -1},
    {Type::roundingBottom, 0.025, 6, 3, 8, 11, CandleKind::rising, CandleKind::rising, 5, 3, 1},
    {Type::bullishFlag, 0, 0, 0, 11, 16, CandleKind::falling, CandleKind::falling, 5, 3, 1},
    {Type::bearishFlag, 0.025, 0, 0, 11, 16, CandleKind::rising, CandleKind::rising, 5, 3, -1},
    {Type::bullishPennant, 0, 0, 0, 12, 17, CandleKind::any, CandleKind::any, 5, 3, 1},
    {Type::bearishPennant, 0.025, 0, 0, 12, 17, CandleKind::any, CandleKind::any, 5, 3, -1},
    {Type::ascendingTriangle, 0, 4, 2, 12, 60, CandleKind::falling, CandleKind::falling, 5, 3, 1},
    {Type::descendingTriangle, 0.02, 4, 2, 12, 60, CandleKind::rising, CandleKind::rising, 5, 3, -1},
    {Type::symmetricalTriangle, 0, 0, 0, 16, 150, CandleKind::doji, CandleKind::falling, 5, 3, 0},
    {Type::risingWedge, 0, 0, 0, 12, 60, CandleKind::falling, CandleKind::any, 5, 4, -1},
    {Type::fallingWedge, 0.02, 0, 0, 10, 60, CandleKind::doji, CandleKind::falling, 5, 4, 1},
    {Type::bullishRectangle, 0, 5, 3, 12, 80, CandleKind::doji, CandleKind::falling, 5, 3, 1},
    {Type::bearishRectangle, 0.02, 5, 3, 12, 80, CandleKind::doji, CandleKind::rising, 5, 3, -1},
    {Type::cupAndHandle, 0, 4, 2, 13, 17, CandleKind::falling, CandleKind::any, 5, 3, 1},
    {Type::inverseCupAndHandle, 0.02, 4, 2, 13, 17, CandleKind::rising, CandleKind::any, 5, 3, -1},
    {Type::ascendingChannel, 0, 0, 0, 12, 100, CandleKind::doji, CandleKind::falling, 4, 3, 1},
    {Type::descendingChannel, 0.02, 0, 0, 12, 100, CandleKind::doji, CandleKind::rising, 4, 3, -1},
};

const FigureFrame &frameOf(Type type) {
    for (const FigureFrame &frame : figureFrames) {
        if (frame.type == type)
            return frame;
    }
    throw std::logic_error("no frame");
}

BuiltFigure figure(Type type, std::uint64_t seed, FigureDraws *keep = nullptr) {
    FigureDraws local(seed);
    FigureDraws &log = keep ? *keep : local;
    const FigureFrame &frame = frameOf(type);
    BuiltFigure f{PatternQuizService::generate(type, log), layoutOf(log, frame.legFrom, frame.legDraw), 0, {}};
    const int start = f.layout.figureStart();
    f.c = f.quiz.candles.at(start - 1).close;
    f.candles = f.quiz.candles.mid(start, f.quiz.revealCount - start);
    return f;
}

// Indexes of the dojis among the figure's candles.
QList<int> dojisOf(const QList<QuizCandle> &candles) {
    QList<int> at;
    for (int i = 0; i < candles.size(); ++i) {
        if (isDoji(candles.at(i)))
            at.append(i);
    }
    return at;
}

} // namespace

// Every chart figure over many seeds: its start, its named last candle, its counts and valid candles.
TEST(PatternFigures, EveryFigureKeepsItsFrame) {
    std::uint64_t seed = 100;
    for (const FigureFrame &frame : figureFrames) {
        SCOPED_TRACE(name(frame.type));
        std::map<int, int> outcomes;
        for (int run = 0; run < 250; ++run) {
            FigureDraws log(seed++);
            const BuiltFigure f = figure(frame.type, 0, &log);
            const ChartPatternQuiz &quiz = f.quiz;
            ASSERT_EQ(quiz.correctPattern, frame.type);
            EXPECT_TRUE(quiz.options.contains(frame.type));
            EXPECT_DOUBLE_EQ(quiz.candles.front().open, 1.08 + log.draws.at(0) * 0.15 + frame.lift);
            for (int i = 1; i < f.layout.figureStart(); ++i)
                ASSERT_EQ(quiz.candles.at(i).open, quiz.candles.at(i - 1).close) << "candle " << i;
            ASSERT_EQ(f.candles.front().open, f.c);

            ASSERT_GE(f.candles.size(), frame.figureMin);
            ASSERT_LE(f.candles.size(), frame.figureMax);
            const CandleKind last = kindOf(f.candles.back());
            const CandleKind beforeLast = kindOf(f.candles.at(f.candles.size() - 2));
            if (frame.last != CandleKind::any)
                ASSERT_EQ(last, frame.last);
            if (frame.beforeLast != CandleKind::any)
                ASSERT_EQ(beforeLast, frame.beforeLast);

            const int outcome = int(quiz.candles.size()) - quiz.revealCount;
            ASSERT_GE(outcome, 4);
            ASSERT_GE(outcome, frame.outcomeFrom);
            ASSERT_LE(outcome, frame.outcomeFrom + frame.outcomeDraw - 1);
            ++outcomes[outcome];
            const bool rises = f.outcome(0).close > f.outcome(0).open;
            if (frame.outcomeWay != 0)
                ASSERT_EQ(rises, frame.outcomeWay > 0);
            for (int i = 0; i < outcome; ++i)
                ASSERT_EQ(f.outcome(i).close > f.outcome(i).open, rises) << "outcome candle " << i;
            // Only the double figures chain their outcome; elsewhere each step's next candle opens a second
            // move away from its close.
            const bool chained = frame.type == Type::doubleTop || frame.type == Type::doubleBottom;
            for (int i = 1; i < outcome; ++i)
                ASSERT_EQ(f.outcome(i).open == f.outcome(i - 1).close, chained) << "outcome candle " << i;
            // The rounding figures climb to them on a gentler leg.
            const double strength = frame.type == Type::roundingTop || frame.type == Type::roundingBottom ? 0.8 : 1;
            for (int i = f.layout.context; i < f.layout.figureStart(); ++i) {
                const double body = std::abs(quiz.candles.at(i).close - quiz.candles.at(i).open);
                ASSERT_LT(body, 0.0032 * strength) << "leg candle " << i;
                ASSERT_GE(body, 0.4 * 0.0012 * strength - tiny) << "leg candle " << i;
            }
            for (int i = 0; i < quiz.candles.size(); ++i)
                ASSERT_TRUE(wellFormed(quiz.candles.at(i))) << "candle " << i;
        }
        // Every outcome count of the redrawn range turns up.
        EXPECT_EQ(outcomes.begin()->first, frame.outcomeFrom);
        EXPECT_EQ(outcomes.rbegin()->first, frame.outcomeFrom + frame.outcomeDraw - 1);
    }
}

// A Polish hint separates its halves with a hyphen, the English one with an en dash.
TEST(PatternFigures, HintsPairAHyphenWithAnEnDash) {
    SeededQuizRandom random(5);
    int split = 0;
    for (const FigureFrame &frame : figureFrames) {
        SCOPED_TRACE(name(frame.type));
        const ChartPatternQuiz quiz = PatternQuizService::generate(frame.type, random);
        EXPECT_FALSE(quiz.hint.isEmpty());
        EXPECT_FALSE(quiz.hintEn.isEmpty());
        EXPECT_FALSE(quiz.hint.contains(QChar(0x2013)));
        EXPECT_FALSE(quiz.hintEn.contains(QStringLiteral(" - ")));
        EXPECT_EQ(quiz.hint.contains(QStringLiteral(" - ")), quiz.hintEn.contains(QString::fromUtf8(" – ")));
        split += quiz.hint.contains(QStringLiteral(" - "));
    }
    EXPECT_EQ(split, 7);
}

TEST(PatternFigureShapes, TriangleTopsStandAtOneLevelOverShrinkingPullbacks) {
    std::map<int, int> swings;
    for (std::uint64_t seed = 1; seed <= 150; ++seed) {
        for (const Type type : {Type::ascendingTriangle, Type::descendingTriangle}) {
            SCOPED_TRACE(name(type));
            const double sign = type == Type::ascendingTriangle ? 1 : -1;
            const BuiltFigure f = figure(type, seed);
            const QList<int> dojis = dojisOf(f.candles);
            ++swings[int(dojis.size())];
            ASSERT_EQ(dojis.back(), f.candles.size() - 3);
            for (int i = 0; i < dojis.size(); ++i) {
                const QuizCandle &top = f.candles.at(dojis.at(i));
                EXPECT_NEAR(top.open, f.c + sign * 0.0017, tiny);
                EXPECT_EQ(top.open, f.candles.at(dojis.front()).open);
                // A run of at least one step leads up to every top.
                ASSERT_GE(dojis.at(i), i == 0 ? 1 : dojis.at(i - 1) + 4);
                EXPECT_EQ(kindOf(f.candles.at(dojis.at(i) - 1)), sign > 0 ? CandleKind::rising : CandleKind::falling);
                // Two chained candles back, 0.005 deep in the first swing and 0.0012 less in each after.
                const QuizCandle &a = f.candles.at(dojis.at(i) + 1);
                const QuizCandle &b = f.candles.at(dojis.at(i) + 2);
                EXPECT_EQ(a.open, top.open);
                EXPECT_EQ(b.open, a.close);
                EXPECT_NEAR(sign * (a.open - b.close), 0.005 - 0.0012 * i, tiny);
                EXPECT_NEAR(a.open - a.close, b.open - b.close, tiny);
            }
        }
    }
    EXPECT_EQ(swings.size(), 2u);
    EXPECT_GT(swings[3], 0);
    EXPECT_GT(swings[4], 0);
}

TEST(PatternFigureShapes, TriplePeaksStandNearTheFirst) {
    for (std::uint64_t seed = 1; seed <= 200; ++seed) {
        for (const Type type : {Type::tripleTop, Type::tripleBottom}) {
            SCOPED_TRACE(name(type));
            const BuiltFigure f = figure(type, seed);
            const QList<int> dojis = dojisOf(f.candles);
            ASSERT_EQ(dojis.size(), 3);
            EXPECT_EQ(dojis.front(), 0);
            EXPECT_EQ(dojis.back(), f.candles.size() - 2);
            for (const int at : dojis)
                EXPECT_LE(std::abs(f.candles.at(at).open - f.c), 0.0005 + tiny);
        }
    }
}

// Each swing's levels are measured from its own start: H + i S - 0.0005 above it and (i + 1) S + 0.0005,
// always H - S - 0.001 apart.
TEST(PatternFigureShapes, ChannelLevelsKeepTheirWidth) {
    for (std::uint64_t seed = 1; seed <= 150; ++seed) {
        for (const Type type : {Type::ascendingChannel, Type::descendingChannel}) {
            SCOPED_TRACE(name(type));
            const double sign = type == Type::ascendingChannel ? 1 : -1;
            FigureDraws log(seed);
            const BuiltFigure f = figure(type, 0, &log);
            const int at = 2 + 4 * f.layout.context;
            const double height = 0.003 + log.draws.at(at) * 0.002;
            const double slope = 0.0008 + log.draws.at(at + 1) * 0.0006;
            ASSERT_GT(height - slope - 0.001, 0.0006);
            const QList<int> dojis = dojisOf(f.candles);
            ASSERT_TRUE(dojis.size() == 6 || dojis.size() == 8) << dojis.size();
            double start = f.c;
            for (int i = 0; i < dojis.size() / 2; ++i) {
                const double upper = start + sign * (height + i * slope - 0.0005);
                const double lower = start + sign * ((i + 1) * slope + 0.0005);
                const double top = f.candles.at(dojis.at(2 * i)).open;
                const double bottom = f.candles.at(dojis.at(2 * i + 1)).open;
                // Each run ends at its level or less than one step beyond it.
                EXPECT_GE(sign * (top - upper), -tiny);
                EXPECT_LT(sign * (top - upper), 0.7 * 0.0032);
                EXPECT_LE(sign * (bottom - lower), tiny);
                EXPECT_GT(sign * (bottom - lower), -0.5 * 0.0032);
                EXPECT_NEAR(sign * (upper - lower), height - slope - 0.001, tiny);
                start = bottom;
            }
        }
    }
}

// The symmetrical triangle's lines are 0.008 - 0.0016 i apart in swing i, the rising wedge's 0.003 - 0.0005 i;
// a run ends at its level or less than one step beyond it.
TEST(PatternFigureShapes, TriangleAndWedgeLinesCloseInPerSwing) {
    std::map<int, int> breakouts;
    for (std::uint64_t seed = 1; seed <= 300; ++seed) {
        {
            const BuiltFigure f = figure(Type::symmetricalTriangle, seed);
            const QList<int> dojis = dojisOf(f.candles);
            ASSERT_TRUE(dojis.size() == 8 || dojis.size() == 10) << dojis.size();
            for (int i = 0; i < dojis.size() / 2; ++i) {
                const double upper = f.c + 0.004 - 0.0008 * i;
                const double lower = f.c - 0.004 + 0.0008 * i;
                EXPECT_NEAR(upper - lower, 0.008 - 0.0016 * i, tiny);
                const double top = f.candles.at(dojis.at(2 * i)).open;
                const double bottom = f.candles.at(dojis.at(2 * i + 1)).open;
                EXPECT_GE(top - (upper - 0.0003), -tiny);
                EXPECT_LT(top - (upper - 0.0003), 0.5 * 0.0032);
                EXPECT_LE(bottom - (lower + 0.0003), tiny);
                EXPECT_GT(bottom - (lower + 0.0003), -0.5 * 0.0032);
            }
            ++breakouts[f.outcome(0).close > f.outcome(0).open];
            EXPECT_EQ(f.quiz.correctPattern, Type::symmetricalTriangle);
        }
        {
            const BuiltFigure f = figure(Type::risingWedge, seed);
            const QList<int> dojis = dojisOf(f.candles);
            ASSERT_TRUE(dojis.size() == 4 || dojis.size() == 5) << dojis.size();
            for (int i = 0; i < dojis.size(); ++i) {
                const double upper = f.c + 0.002 + 0.0015 * i;
                const double lower = f.c - 0.001 + 0.002 * i;
                EXPECT_NEAR(upper - lower, 0.003 - 0.0005 * i, tiny);
                const double top = f.candles.at(dojis.at(i)).open;
                EXPECT_GE(top - (upper - 0.0002), -tiny);
                EXPECT_LT(top - (upper - 0.0002), 0.6 * 0.0032);
                // The falling run ends where the next candle opens: the next swing's or the outcome's first.
                int next = dojis.at(i) + 1;
                while (next < f.candles.size() && kindOf(f.candles.at(next)) == CandleKind::falling)
                    ++next;
                ASSERT_GT(next, dojis.at(i) + 1);
                const double end = next < f.candles.size() ? f.candles.at(next).open : f.outcome(0).open;
                EXPECT_LE(end - (lower + 0.0002), tiny);
                EXPECT_GT(end - (lower + 0.0002), -0.5 * 0.0032);
            }
        }
    }
    // About half break each way.
    EXPECT_GT(breakouts[true], 120);
    EXPECT_GT(breakouts[false], 120);
}

// The falling wedge's swing j starts with an empty rising run exactly when the falling run before it ended
// no more than 0.0005 j - 0.0011 below its level: never in swings 1 and 2, sometimes in 3 and 4.
TEST(PatternFigureShapes, FallingWedgeRisingRunsAreEmptyOnlyWhereTheLinesAllow) {
    std::map<int, int> empty;
    for (std::uint64_t seed = 1; seed <= 600; ++seed) {
        const BuiltFigure f = figure(Type::fallingWedge, seed);
        const QList<int> dojis = dojisOf(f.candles);
        ASSERT_TRUE(dojis.size() == 4 || dojis.size() == 5) << dojis.size();
        ASSERT_EQ(dojis.back(), f.candles.size() - 1);
        int from = 0;
        for (int j = 0; j < dojis.size(); ++j) {
            const double upper = f.c + 0.001 - 0.002 * j;
            const double lower = f.c - 0.002 - 0.0015 * j;
            EXPECT_NEAR(upper - lower, 0.003 - 0.0005 * j, tiny);
            const bool risingRunEmpty = kindOf(f.candles.at(from)) == CandleKind::falling;
            if (j == 0) {
                EXPECT_FALSE(risingRunEmpty);
            } else {
                const double previousLevel = f.c - 0.002 - 0.0015 * (j - 1) + 0.0002;
                const double shortfall = previousLevel - f.candles.at(dojis.at(j - 1)).open;
                EXPECT_EQ(risingRunEmpty, shortfall <= 0.0005 * j - 0.0011) << "swing " << j;
            }
            empty[j] += risingRunEmpty;
            // Up (perhaps not at all), then down to the lower level, then the doji.
            int i = from;
            while (kindOf(f.candles.at(i)) == CandleKind::rising)
                ++i;
            ASSERT_LT(i, dojis.at(j));
            if (!risingRunEmpty) {
                EXPECT_GE(f.candles.at(i).open - (upper - 0.0002), -tiny);
                EXPECT_LT(f.candles.at(i).open - (upper - 0.0002), 0.5 * 0.0032);
            }
            for (; i < dojis.at(j); ++i)
                EXPECT_EQ(kindOf(f.candles.at(i)), CandleKind::falling);
            const double low = f.candles.at(dojis.at(j)).open;
            EXPECT_LE(low - (lower + 0.0002), tiny);
            EXPECT_GT(low - (lower + 0.0002), -0.6 * 0.0032);
            from = dojis.at(j) + 1;
        }
    }
    EXPECT_EQ(empty[1], 0);
    EXPECT_EQ(empty[2], 0);
    EXPECT_GT(empty[3], 0);
    EXPECT_GT(empty[4], 0);
}

// Under draws of one half every move is 0.0022: the zigzag's bodies are 1.7, 1.445, 1.22825 ... times it.
TEST(PatternFigureShapes, PennantBodiesShrinkByFifteenPercent) {
    for (const Type type : {Type::bullishPennant, Type::bearishPennant}) {
        SCOPED_TRACE(name(type));
        const double sign = type == Type::bullishPennant ? 1 : -1;
        ScriptedQuizRandom half({}, 0.5);
        const ChartPatternQuiz quiz = PatternQuizService::generate(type, half);
        // Eight zigzag candles (6 + draw(4)) end the figure.
        const QList<QuizCandle> zigzag = quiz.candles.mid(quiz.revealCount - 8, 8);
        const double expected[] = {1.7, 1.445, 1.22825};
        double body = 0.0022 * 1.7;
        for (int j = 0; j < 8; ++j) {
            const QuizCandle &c = zigzag.at(j);
            const double signedBody = c.close - c.open;
            // Against the pole first, then alternating.
            EXPECT_EQ(signedBody > 0, (sign > 0) == (j % 2 == 1)) << j;
            if (j < 3)
                EXPECT_NEAR(std::abs(signedBody), expected[j] * 0.0022, tiny) << j;
            EXPECT_NEAR(std::abs(signedBody), body, tiny) << j;
            if (j > 0)
                EXPECT_EQ(c.open, zigzag.at(j - 1).close);
            body *= 0.85;
        }
    }
    // Under any draws: each body 0.85 times the one before, the first 1.7 times one move.
    for (std::uint64_t seed = 1; seed <= 100; ++seed) {
        const BuiltFigure f = figure(Type::bullishPennant, seed);
        int n = 0;
        while (n < f.candles.size() &&
               (n < 1 || f.candles.at(f.candles.size() - n - 1).close == f.candles.at(f.candles.size() - n).open))
            ++n;
        ASSERT_GE(n, 6);
        ASSERT_LE(n, 9);
        const QList<QuizCandle> zigzag = f.candles.mid(f.candles.size() - n);
        const double first = zigzag.front().open - zigzag.front().close;
        EXPECT_GE(first / 1.7, 0.0012 - tiny);
        EXPECT_LT(first / 1.7, 0.0032);
        for (int j = 1; j < n; ++j)
            EXPECT_NEAR(std::abs(zigzag.at(j).close - zigzag.at(j).open), first * std::pow(0.85, j), tiny);
    }
}

// The arcs and cups start with a flat candle at c; the rounding arc ends at c, the cup 2.65e-6 A short of it.
TEST(PatternFigureShapes, ArcsAndCupsStartFlat) {
    for (std::uint64_t seed = 1; seed <= 150; ++seed) {
        for (const Type type :
             {Type::roundingTop, Type::roundingBottom, Type::cupAndHandle, Type::inverseCupAndHandle}) {
            SCOPED_TRACE(name(type));
            FigureDraws log(seed);
            const BuiltFigure f = figure(type, 0, &log);
            const QuizCandle &first = f.candles.front();
            EXPECT_EQ(first.open, f.c);
            EXPECT_EQ(first.high, f.c);
            EXPECT_EQ(first.low, f.c);
            EXPECT_EQ(first.close, f.c);
            const bool rounding = type == Type::roundingTop || type == Type::roundingBottom;
            const double sign = type == Type::roundingTop || type == Type::inverseCupAndHandle ? 1 : -1;
            if (rounding) {
                ASSERT_GE(f.candles.size(), 8);
                ASSERT_LE(f.candles.size(), 11);
                for (const QuizCandle &c : f.candles) {
                    EXPECT_GE(sign * (c.close - f.c), -tiny);
                    EXPECT_LE(sign * (c.close - f.c), 0.004 + tiny);
                }
                EXPECT_EQ(f.outcome(0).open, f.c);
            } else {
                const int legEnd = 3 + 4 * f.layout.context + 4 * f.layout.leg;
                const double depth = 0.005 + log.draws.at(legEnd) * 0.003;
                const int n = 10 + int(log.draws.at(legEnd + 1) * 4);
                const QuizCandle &rim = f.candles.at(n - 1);
                const double rimGap = sign * (rim.close - f.c) / depth;
                EXPECT_NEAR(rimGap, 2.65e-6, 0.01e-6);
                // The deepest close of the cup lies within its depth, near it.
                double deepest = 0;
                for (int i = 0; i < n; ++i)
                    deepest = std::max(deepest, sign * (f.candles.at(i).close - f.c));
                EXPECT_LE(deepest, depth + tiny);
                EXPECT_GT(deepest, 0.95 * depth);
                EXPECT_EQ(f.candles.size() - n >= 3 && f.candles.size() - n <= 4, true);
            }
        }
    }
}

// The head's top always stands above both shoulders: falls of the dip larger than half a shoulder together
// are scaled down to that sum, and the head's doji reaches past the shoulders' wicks.
TEST(PatternFigureShapes, HeadAndShouldersAlwaysHasAHead) {
    int scaled = 0;
    int unscaled = 0;
    for (std::uint64_t seed = 1; seed <= 3000; ++seed) {
        for (const Type type : {Type::headAndShoulders, Type::inverseHeadAndShoulders}) {
            SCOPED_TRACE(name(type));
            const double sign = type == Type::headAndShoulders ? 1 : -1;
            const BuiltFigure f = figure(type, seed);
            ASSERT_EQ(f.candles.size(), 15);
            ASSERT_EQ(dojisOf(f.candles), (QList<int>{1, 8, 13}));
            const double d = sign * (f.candles.at(0).close - f.candles.at(0).open);
            ASSERT_GE(d, 0.003 - tiny);
            ASSERT_LT(d, 0.0055);
            const double left = f.candles.at(1).open;
            const double head = f.candles.at(8).open;
            const double right = f.candles.at(13).open;
            EXPECT_NEAR(left, f.c + sign * d, tiny);
            EXPECT_GE(sign * (head - left), 0.1 * d - tiny);
            EXPECT_GE(sign * (head - right), 0.5 * d - tiny);
            // Wicks included: the head reaches further than any candle of the shoulders and the dip.
            const auto reach = [&](int i) {
                return sign > 0 ? f.candles.at(i).high : -f.candles.at(i).low;
            };
            double headReach = reach(5);
            for (int i = 6; i < 12; ++i)
                headReach = std::max(headReach, reach(i));
            for (const int i : {0, 1, 2, 3, 4, 12, 13, 14})
                EXPECT_GT(headReach, reach(i)) << i;
            // The dip: two falling candles, the price falling by at most half a shoulder between the left
            // shoulder's close and the head's start.
            const double dipStart = f.candles.at(3).open;
            EXPECT_NEAR(dipStart, f.c + sign * 0.2 * d, tiny);
            const double falls = sign * (dipStart - f.candles.at(5).open);
            EXPECT_GT(falls, 0.0008 - tiny);
            EXPECT_LE(falls, 0.5 * d + tiny);
            (std::abs(falls - 0.5 * d) < 1e-12 ? scaled : unscaled) += 1;
            EXPECT_LT(sign * (f.candles.at(4).open - dipStart), 0);
            // The head climbs three chained candles and returns three.
            for (int i = 5; i < 12; ++i) {
                if (i != 8)
                    EXPECT_EQ(f.candles.at(i + 1).open, f.candles.at(i).close) << i;
            }
        }
    }
    // Both kinds of question come up: the unchanged ones and the mended ones.
    EXPECT_GT(scaled, 300);
    EXPECT_GT(unscaled, 300);
}

// Under one seed a member and its partner draw alike: every candle after the context lies as far from the
// context's end, the other way. The triple bottom's resets are drawn unmirrored, and so stand on the same
// side of c as the triple top's.
TEST(PatternFigureShapes, MirrorPartnersAreUpsideDown) {
    const std::pair<Type, Type> pairs[] = {
        {Type::doubleTop, Type::doubleBottom},
        {Type::headAndShoulders, Type::inverseHeadAndShoulders},
        {Type::roundingTop, Type::roundingBottom},
        {Type::bullishFlag, Type::bearishFlag},
        {Type::bullishPennant, Type::bearishPennant},
        {Type::ascendingTriangle, Type::descendingTriangle},
        {Type::bullishRectangle, Type::bearishRectangle},
        {Type::cupAndHandle, Type::inverseCupAndHandle},
        {Type::ascendingChannel, Type::descendingChannel},
        {Type::tripleTop, Type::tripleBottom},
    };
    constexpr double tolerance = 1e-9;
    // Opens and closes mirror; a doji's close is drawn the same way up in both, and the wicks keep their
    // draws on their sides, so only the ranges compare.
    const auto mirrors = [](const QuizCandle &a, double aFrom, const QuizCandle &b, double bFrom) {
        const bool closes = isDoji(a) ? isDoji(b) : std::abs((a.close - aFrom) + (b.close - bFrom)) < tolerance;
        return closes && std::abs((a.open - aFrom) + (b.open - bFrom)) < tolerance &&
               std::abs((a.high - a.low) - (b.high - b.low)) < tolerance;
    };
    for (std::uint64_t seed = 1; seed <= 60; ++seed) {
        for (const auto &[member, partner] : pairs) {
            SCOPED_TRACE(name(member));
            const BuiltFigure a = figure(member, seed);
            const BuiltFigure b = figure(partner, seed);
            ASSERT_EQ(a.layout.context, b.layout.context);
            ASSERT_EQ(a.quiz.candles.size(), b.quiz.candles.size());
            ASSERT_EQ(a.quiz.revealCount, b.quiz.revealCount);
            const int from = a.layout.context;
            const double a0 = a.quiz.candles.at(from - 1).close;
            const double b0 = b.quiz.candles.at(from - 1).close;
            // The context itself is not turned: the same walk, lifted.
            EXPECT_NEAR(a.quiz.candles.at(from - 1).close - a.quiz.candles.front().open,
                        b.quiz.candles.at(from - 1).close - b.quiz.candles.front().open, tolerance);
            if (member != Type::tripleTop) {
                for (int i = from; i < a.quiz.candles.size(); ++i)
                    ASSERT_TRUE(mirrors(a.quiz.candles.at(i), a0, b.quiz.candles.at(i), b0)) << "candle " << i;
                continue;
            }
            // Each peak and the steps after it mirror about where the peak started; the reset before the
            // next peak is the same offset in both.
            const QList<int> dojis = dojisOf(a.candles);
            ASSERT_EQ(dojisOf(b.candles), dojis);
            const int start = a.layout.figureStart();
            for (int i = from; i < start; ++i)
                ASSERT_TRUE(mirrors(a.quiz.candles.at(i), a0, b.quiz.candles.at(i), b0)) << "candle " << i;
            for (int k = 0; k < 3; ++k) {
                const int first = start + dojis.at(k);
                const int end = k < 2 ? start + dojis.at(k + 1) : int(a.quiz.candles.size());
                const double aFrom = a.quiz.candles.at(first).open;
                const double bFrom = b.quiz.candles.at(first).open;
                if (k > 0)
                    EXPECT_NEAR(aFrom - a.c, bFrom - b.c, tolerance) << "peak " << k;
                for (int i = first; i < end; ++i)
                    ASSERT_TRUE(mirrors(a.quiz.candles.at(i), aFrom, b.quiz.candles.at(i), bFrom)) << "candle " << i;
            }
        }
    }
}

// A long run of questions as the screen asks for them: the forty patterns about evenly, the five harmonic
// ones never, and every question well formed.
TEST(PatternQuestions, ManyRandomQuestionsAreAllWellFormed) {
    FigureDraws random(20261216);
    constexpr int runs = 100000;
    std::map<Type, int> counts;
    for (int run = 0; run < runs; ++run) {
        random.draws.clear();
        const ChartPatternQuiz quiz = PatternQuizService::getRandomQuiz(random);
        ++counts[quiz.correctPattern];
        ASSERT_EQ(quiz.options.size(), 2) << run;
        ASSERT_NE(quiz.options.at(0), quiz.options.at(1)) << run;
        ASSERT_TRUE(quiz.options.contains(quiz.correctPattern)) << run;
        ASSERT_GE(quiz.revealCount, 13) << run;
        ASSERT_LT(quiz.revealCount, quiz.candles.size()) << run;
        ASSERT_FALSE(quiz.hint.isEmpty());
        ASSERT_FALSE(quiz.hintEn.isEmpty());
        for (const QuizCandle &candle : quiz.candles)
            ASSERT_TRUE(wellFormed(candle)) << run << " " << name(quiz.correctPattern);
    }
    EXPECT_EQ(counts.size(), 40u);
    for (const auto &[type, count] : counts) {
        EXPECT_LT(int(type), 40) << name(type);
        EXPECT_NEAR(count, runs / 40, 250) << name(type);
    }
}
