/*
 * Checks the pattern quiz's chart painter from two sides: its static helpers for price steps,
 * price texts and swing markers are called directly, and whole charts are painted onto a recording
 * device or an image. Most charts are built from high and low pairs, and the recorded operations
 * are told apart by kind, colour and geometry. The sizes, margins and colours here therefore
 * mirror the painter's layout and have to change together with it. One rule runs through several
 * tests: until the question is answered, the scale, the price tag and the swing rings give away
 * nothing of the outcome.
 */
#include "screens/trading_sandbox/advanced_pattern_chart_painter.h"
#include "services/trading_sandbox/pattern_quiz_service.h"
#include "services/trading_sandbox/quiz_random.h"

#include "recording_paint_device.h"
#include "test_support.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace chart_quiz;
using namespace testing_support;
using Painter = AdvancedPatternChartPainter;

namespace {

// The expected positions below are worked out from this size and the painter's margins, so
// recording, rendering and arithmetic have to share it.
const QSize patternChart(900, 320);
const QColor decisionYellow(0xFF, 0xD6, 0x0A);
const QColor highRing(0x00, 0xCF, 0xFF);

// The body takes the middle fifth of the range and closes above its open: high 12 and low 7 give
// open 9 and close 10. Scaling it by the range keeps the body inside the wicks even for a candle
// as narrow as 1.12 to 1.11.
QuizCandle patternCandle(double high, double low) {
    const double mid = (high + low) / 2;
    return {mid - 0.1 * (high - low), high, low, mid + 0.1 * (high - low)};
}

QList<QuizCandle> patternSeries(const QList<std::pair<double, double>> &extremes) {
    QList<QuizCandle> list;
    for (const auto &[high, low] : extremes)
        list << patternCandle(high, low);
    return list;
}

QList<PaintOp> recordPattern(const Painter &painter, RecordingPaintDevice &device) {
    // The device is reused between paints, and without clearing it the counts would include
    // operations of the chart before.
    device.clear();
    QPainter p(&device);
    painter.paint(p, QSizeF(patternChart));
    // Ended by hand because the return value is formed before the local painter would be
    // destroyed.
    p.end();
    return device.ops();
}

QImage renderPattern(const Painter &painter) {
    QImage image(patternChart, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so without the fill the comparisons between phases
    // would mean nothing.
    image.fill(QColor(0x0A, 0x0E, 0x14));
    QPainter p(&image);
    painter.paint(p, QSizeF(patternChart));
    return image;
}

// The current-price tag: the fill 48 wide at the right edge.
std::optional<QColor> tagColour(const QList<PaintOp> &ops) {
    // On a chart 900 wide the tag's left edge is at 847. A chart without a tag gives nullopt,
    // which equals no expected colour, so a missing tag fails the comparison too.
    for (const PaintOp &op : ops) {
        if (op.kind == PaintOp::Kind::Path && op.filled &&
            std::abs(op.rect.left() - (patternChart.width() - 53)) < 0.5 && std::abs(op.rect.width() - 48) < 0.5)
            return op.colour;
    }
    return std::nullopt;
}

// The chevron is recognised as an unfilled path from y 8 to 16 in the full, opaque yellow. Its
// horizontal place is not looked at here.
bool hasChevron(const QList<PaintOp> &ops) {
    for (const PaintOp &op : ops) {
        if (op.kind == PaintOp::Kind::Path && !op.filled && op.colour == decisionYellow &&
            std::abs(op.rect.top() - 8) < 0.5 && std::abs(op.rect.height() - 8) < 0.5)
            return true;
    }
    return false;
}

// rgb() leaves out the opacity, so translucent strokes count as well, unlike in the chevron's
// comparison.
int yellowLines(const QList<PaintOp> &ops) {
    int count = 0;
    for (const PaintOp &op : ops)
        count += op.kind == PaintOp::Kind::Line && op.colour.rgb() == decisionYellow.rgb();
    return count;
}

// Here the whole colour has to match, opacity included, and the pen width of 2 keeps other
// outlines of the same colour out of the count.
int ringsIn(const QList<PaintOp> &ops, const QColor &colour) {
    int count = 0;
    for (const PaintOp &op : ops)
        count += op.kind == PaintOp::Kind::Path && !op.filled && op.colour == colour && op.penWidth == 2;
    return count;
}

} // namespace

TEST(AdvancedPatternChartPainter, PriceStepAndPriceText) {
    struct StepRow {
        double range;
        double step;
    };
    // The rows agree with a fifth of the range raised to the next 1, 2, 5 or 10 times a power of
    // ten: 12.4 / 5 = 2.48 gives 5, and 37.2 / 5 = 7.44 gives 10.
    const StepRow steps[] = {{0.0248, 0.005}, {0.1, 0.02}, {12.4, 5}, {37.2, 10}, {0.5, 0.1}, {1, 0.2}};
    // The tolerance is relative, since the steps run from 0.005 to 10.
    for (const StepRow &row : steps)
        EXPECT_NEAR(Painter::_calculatePriceStep(row.range), row.step, row.step * 1e-9) << row.range;
    // Nothing to space: no step, so no grid and no endless loop.
    for (const double range :
         {0.0, -0.02, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
        EXPECT_EQ(Painter::_calculatePriceStep(range), 0) << range;
    EXPECT_TRUE(Painter::_gridPrices(1.1, 1.1).isEmpty());

    struct TextRow {
        double price;
        const char *text;
    };
    // Two decimals from 100 up, four from 1 up and five below 1. 99.99 and 0.99999 sit just under
    // the limits, and 123.456 shows that the text is rounded.
    const TextRow texts[] = {{100, "100.00"}, {123.456, "123.46"}, {99.99, "99.9900"},  {1, "1.0000"},
                             {1.1, "1.1000"}, {0.5, "0.50000"},    {0.99999, "0.99999"}};
    for (const TextRow &row : texts)
        EXPECT_EQ(Painter::_formatPrice(row.price), QString::fromLatin1(row.text)) << row.price;
}

// Lows from 1.1000, highs to 1.1200: prices 1.0976 to 1.1224, a step of 0.005, and 1.0950 below the plot.
TEST(AdvancedPatternChartPainter, GridLinesFollowTheStep) {
    const QList<QuizCandle> candles = {{1.105, 1.12, 1.1, 1.111}, {1.111, 1.115, 1.108, 1.1125}};
    const QList<double> prices = Painter::_gridPrices(1.0976, 1.1224);
    ASSERT_FALSE(prices.isEmpty());
    // The list starts on the multiple of the step at or below the low end: 1.0976 / 0.005 =
    // 219.52, so 219 * 0.005 = 1.095. That price lies under the plot, and the labels expected
    // below leave it out.
    EXPECT_NEAR(prices.front(), 1.095, 1e-12);

    RecordingPaintDevice device(patternChart);
    const QList<PaintOp> ops = recordPattern(Painter(candles, 2, 2, false, 1), device);
    QStringList labels;
    for (const PaintOp &op : device.texts()) {
        // Price labels are picked by their left edge, from 849.5 up to 860, which leaves out texts
        // drawn elsewhere on the chart.
        if (op.rect.left() >= patternChart.width() - 50 - 0.5 && op.rect.left() < patternChart.width() - 40) {
            labels << op.text;
            EXPECT_EQ(op.font.family(), QStringLiteral("DejaVu Sans Mono"));
        }
    }
    // The tag's own text (1.1125) sits in the tag, further right than the labels' left edge.
    labels.removeAll(QStringLiteral("1.1125"));
    EXPECT_EQ(labels, (QStringList{"1.1000", "1.1050", "1.1100", "1.1150", "1.1200"}));

    // A flat series has no scale: the plain grid alone, five lines across and seven down.
    const QList<PaintOp> flat = recordPattern(Painter({{1, 1, 1, 1}, {1, 1, 1, 1}}, 2, 1, false, 1), device);
    EXPECT_EQ(flat.size(), 12);
    // An empty series and a series with no candle shown yet end in the same grid. The exact count
    // of 12 also proves that no label, tag or candle was added to it.
    EXPECT_EQ(recordPattern(Painter({}, 0, 0, false, 1), device).size(), 12);
    EXPECT_EQ(recordPattern(Painter(candles, 0, 2, false, 1), device).size(), 12);
}

TEST(AdvancedPatternChartPainter, SwingMarkersOverTheWholeSeries) {
    struct Row {
        const char *name;
        QList<QuizCandle> candles;
        QList<int> highs;
        QList<int> lows;
    };
    const QList<std::pair<double, double>> flat = {{10, 9}, {10, 9}};
    // Peaks of 12 to 17 stand at indexes 2, 5, 8, 11, 14 and 17, with two lower candles on both
    // sides of each. The later ones are higher, so the expected four show that position decides
    // and not height. The lows are all 9, and equal lows make no marker.
    QList<std::pair<double, double>> six = flat;
    for (int i = 0; i < 6; ++i)
        six << std::pair{12.0 + i, 9.0} << std::pair{10.0, 9.0} << std::pair{10.0, 9.0};
    six << flat;
    const Row rows[] = {
        {"one each way", patternSeries({{10, 9}, {10, 9}, {12, 7}, {10, 9}, {10, 9}}), {2}, {2}},
        {"equal highs make none", patternSeries({{10, 9}, {10, 9}, {12, 9}, {12, 9}, {10, 9}, {10, 9}}), {}, {}},
        {"a neighbour two away must be passed too",
         patternSeries({{10, 9}, {12.5, 9}, {12, 9}, {11, 9}, {10, 9}}),
         {},
         {}},
        {"the first two and last two never", patternSeries({{14, 5}, {14, 5}, {10, 9}, {14, 5}, {14, 5}}), {}, {}},
        {"too short", patternSeries({{10, 9}, {11, 8}, {12, 7}, {11, 8}}), {}, {}},
        {"six highs: the four leftmost", patternSeries(six), {2, 5, 8, 11}, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const Painter::SwingMarkers markers = Painter::_findSwingMarkers(row.candles);
        EXPECT_EQ(markers.highs, row.highs);
        EXPECT_EQ(markers.lows, row.lows);
    }

    // Rings only after the answer, also where the candle is not drawn yet.
    RecordingPaintDevice device(patternChart);
    const QList<QuizCandle> candles = patternSeries(six);
    EXPECT_EQ(ringsIn(recordPattern(Painter(candles, int(candles.size()), 5, false, 1), device), highRing), 0);
    // Only indexes 0 to 4 are shown, yet the rings at 5, 8 and 11 are counted too, because the
    // markers come from the whole series.
    EXPECT_EQ(ringsIn(recordPattern(Painter(candles, 5, 5, true, 1), device), highRing), 4);
}

TEST(AdvancedPatternChartPainter, DecisionLineAndChevronOnlyBeforeTheAnswer) {
    const QList<QuizCandle> candles = patternSeries({{10, 9}, {11, 8}, {12, 7}, {11, 8}, {10, 9}, {13, 9}});
    RecordingPaintDevice device(patternChart);
    struct Row {
        const char *phase;
        int visible;
        bool answered;
        bool drawn;
    };
    // The decision candle is the fourth. Line and chevron need both at least four candles shown
    // and no answer yet, and the rows break each condition in turn.
    const Row rows[] = {
        {"revealing", 3, false, false},
        {"deciding", 4, false, true},
        {"more shown than the decision", 6, false, true},
        {"answered", 4, true, false},
        {"answered, all shown", 6, true, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.phase);
        const QList<PaintOp> ops = recordPattern(Painter(candles, row.visible, 4, row.answered, 0.9), device);
        EXPECT_EQ(hasChevron(ops), row.drawn);
        EXPECT_EQ(yellowLines(ops) > 0, row.drawn);
    }
    // The chevron points down at the decision candle's centre.
    const QList<PaintOp> ops = recordPattern(Painter(candles, 4, 4, false, 1), device);
    // The slots are shared out among all six candles and not just the four shown, so candles keep
    // their place as more appear: 3.5 * 833 / 6 + 12 is about 497.9.
    const double x = (4 - 0.5) * (patternChart.width() - 67.0) / 6 + 12;
    for (const PaintOp &op : ops) {
        if (op.kind == PaintOp::Kind::Path && op.colour == decisionYellow) {
            EXPECT_NEAR(op.rect.center().x(), x, 0.5);
        }
    }
}

// Before the answer the tag's colour follows the last candle drawn, not the series' end.
TEST(AdvancedPatternChartPainter, CurrentPriceColourTellsNothingOfTheOutcome) {
    const QColor green(0xFF00D46E), red(0xFFFF3B30);
    // Closes rise to the fourth candle, then the outcome falls.
    const QList<QuizCandle> candles = {{1.0, 1.3, 0.9, 1.1}, {1.1, 1.4, 1.0, 1.2}, {1.2, 1.5, 1.1, 1.3},
                                       {1.3, 1.6, 1.2, 1.4}, {1.4, 1.5, 1.0, 1.1}, {1.1, 1.2, 0.8, 0.9}};
    RecordingPaintDevice device(patternChart);
    struct Row {
        int visible;
        bool answered;
        QColor colour;
    };
    // The closes run 1.1, 1.2, 1.3, 1.4, 1.1, 0.9, and the last one drawn is held against the one
    // before. Four shown give green although the series ends lower, and five give red as 1.1
    // follows 1.4. The single candle is red although its own body rises, so its open plays no
    // part.
    const Row rows[] = {
        {1, false, red}, // one candle drawn has nothing to rise above
        {3, false, green}, {4, false, green}, {5, true, red}, {6, true, red},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.visible);
        EXPECT_EQ(tagColour(recordPattern(Painter(candles, row.visible, 4, row.answered, 1), device)), row.colour);
    }
    // An equal close counts as rising.
    QList<QuizCandle> level = candles.mid(0, 2);
    level[1].close = level[0].close;
    EXPECT_EQ(tagColour(recordPattern(Painter(level, 2, 2, false, 1), device)), green);
}

TEST(AdvancedPatternChartPainter, RepaintsOnlyWhenRevealAnswerOrPulseChange) {
    const QList<QuizCandle> a = patternSeries({{10, 9}, {11, 8}});
    const Painter base(a, 5, 10, false, 0.8);
    // Other candles and another decision index alone cause no repaint. Whoever swaps the series
    // has to change the shown count, the answer or the pulse as well.
    EXPECT_FALSE(Painter(patternSeries({{20, 9}}), 5, 30, false, 0.8).shouldRepaint(base));
    EXPECT_TRUE(Painter(a, 6, 10, false, 0.8).shouldRepaint(base));
    EXPECT_TRUE(Painter(a, 5, 10, true, 0.8).shouldRepaint(base));
    EXPECT_TRUE(Painter(a, 5, 10, false, 0.85).shouldRepaint(base));
}

// Every pattern in its three phases, written as PNGs to look at.
TEST(AdvancedPatternChartPainter, RendersEveryPattern) {
    // Each pattern gets a fixed seed of its own, so the pictures stay the same from run to run. A
    // pattern put in ahead of others shifts the seeds of those after it.
    std::uint64_t seed = 3;
    for (const ChartPatternType type : PatternQuizService::availablePatterns()) {
        SeededQuizRandom random(seed++);
        const ChartPatternQuiz quiz = PatternQuizService::generate(type, random);
        const int n = int(quiz.candles.size());
        // The file name carries the enum's number, so reordering the enum gives the pictures other
        // names.
        const QString name = QStringLiteral("pattern_chart_%1").arg(int(type));
        const QImage half = renderPattern(Painter(quiz.candles, quiz.revealCount / 2, quiz.revealCount, false, 0.8));
        const QImage deciding = renderPattern(Painter(quiz.candles, quiz.revealCount, quiz.revealCount, false, 1.0));
        const QImage answered = renderPattern(Painter(quiz.candles, n, quiz.revealCount, true, 1.0));
        EXPECT_FALSE(saveImage(half, name + QStringLiteral("_1_half")).isEmpty());
        EXPECT_FALSE(saveImage(deciding, name + QStringLiteral("_2_decision")).isEmpty());
        EXPECT_FALSE(saveImage(answered, name + QStringLiteral("_3_answered")).isEmpty());
        // The candles are generated, so no exact pixels are expected, only that each phase looks
        // different from the one before.
        EXPECT_NE(half, deciding);
        EXPECT_NE(deciding, answered);
    }
}

// While the question is open the scale spans the shown candles alone; the answer widens it over the outcome.
TEST(AdvancedPatternChartPainter, ScaleFitsTheShownCandlesUntilTheAnswer) {
    QList<std::pair<double, double>> shown;
    // The candles alternate between the upper and the lower half of 1.10 to 1.12, so two
    // neighbours already span the whole range. That is why four shown candles must give the same
    // scale as all ten.
    for (int i = 0; i < 5; ++i)
        shown << std::pair{1.12, 1.11} << std::pair{1.11, 1.10};
    const double plotHeight = patternChart.height() - 45;
    // The plot is 275 high and starts at y 20, with 12 % of the range added at both ends. For 1.10
    // to 1.12 the margin is 0.0024, which puts 1.12 at about y 46.6 and 1.10 at about y 268.4.
    const auto yOf = [&](double price, double lowest, double highest) {
        const double margin = 0.12 * (highest - lowest);
        return (highest + margin - price) / (highest - lowest + 2 * margin) * plotHeight + 20;
    };
    struct Row {
        const char *name;
        QList<std::pair<double, double>> outcome;
        double lowest;
        double highest;
    };
    const Row rows[] = {
        {"falling outcome", {{1.10, 1.08}, {1.08, 1.06}, {1.06, 1.05}}, 1.05, 1.12},
        {"rising outcome", {{1.13, 1.11}, {1.15, 1.13}, {1.17, 1.15}}, 1.10, 1.17},
    };
    RecordingPaintDevice device(patternChart);
    // The wicks of the shown candles: every one rises, and keeps the normal green at 0.8 opacity.
    const auto shownWicks = [&](const Painter &painter) {
        // Start values far outside the chart: if no wick matches they are returned as they are,
        // and the comparisons fail.
        double top = 1e9, bottom = -1e9;
        for (const PaintOp &op : recordPattern(painter, device)) {
            // Opacity is left out of the comparison because the wicks are translucent, and only
            // vertical lines are taken. The colour also has to keep the outcome's wicks out, or
            // the fall to 1.05 would pull the bottom down.
            if (op.kind != PaintOp::Kind::Line || op.colour.rgb() != QColor(0x00, 0xD4, 0x6E).rgb() ||
                op.line.x1() != op.line.x2())
                continue;
            top = std::min({top, op.line.y1(), op.line.y2()});
            bottom = std::max({bottom, op.line.y1(), op.line.y2()});
        }
        return std::pair{top, bottom};
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QList<QuizCandle> candles = patternSeries(shown + row.outcome);
        // Once in the middle of the reveal and once at the decision. The expected places use the
        // shown range alone, so both outcomes must give the same picture of it.
        for (const int visible : {4, 10}) {
            const auto [top, bottom] = shownWicks(Painter(candles, visible, 10, false, 1));
            EXPECT_NEAR(top, yOf(1.12, 1.10, 1.12), 0.01) << visible;
            EXPECT_NEAR(bottom, yOf(1.10, 1.10, 1.12), 0.01) << visible;
        }
        // The same ten candles are measured again on the wider scale. In the falling row 1.10
        // moves up from about y 268.4 to 110 while 1.12 stays. In the rising row 1.10 stays and
        // 1.12 moves down to about y 205.
        const auto [top, bottom] = shownWicks(Painter(candles, int(candles.size()), 10, true, 1));
        EXPECT_NEAR(top, yOf(1.12, row.lowest, row.highest), 0.01);
        EXPECT_NEAR(bottom, yOf(1.10, row.lowest, row.highest), 0.01);
    }
}
