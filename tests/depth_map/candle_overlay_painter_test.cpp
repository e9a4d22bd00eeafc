#include "features/depth_map/presentation/candle_overlay_painter.h"
#include "recording_paint_device.h"
#include "test_support.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>

using namespace depth_map;
using testing_support::PaintOp;
using testing_support::RecordingPaintDevice;

namespace {

constexpr qint64 candleT0 = 1764979200000; // a multiple of four hours
constexpr qint64 fourHoursMs = 14400000;
constexpr qint64 oneMinuteMs = 60000;

const QColor risingColour = QColor::fromRgba(0xFF00DD66);
const QColor fallingColour = QColor::fromRgba(0xFFFF2233);

OhlcCandle candleAt(qint64 time, double open, double high, double low, double close, double buy = 1, double sell = 1,
                    qint64 count = 1) {
    return OhlcCandle{time, open, high, low, close, buy, sell, count};
}

// `count` one-minute candles from the window start, rising and falling in turn.
std::vector<OhlcCandle> minuteCandles(int count) {
    std::vector<OhlcCandle> candles;
    for (int i = 0; i < count; ++i) {
        const double open = 150 + (i % 7);
        candles.push_back(candleAt(candleT0 + i * oneMinuteMs, open, open + 3, open - 3, open + (i % 2 ? -1 : 1)));
    }
    return candles;
}

// Four hours over prices 100 to 200 on a plot `plotWidth` wide and 200 high.
struct CandleScene {
    std::vector<OhlcCandle> candles;
    DepthMapView view;
    qint64 intervalMs = oneMinuteMs;
    QSize size;

    explicit CandleScene(int plotWidth = 1000) : size(plotWidth + 64, 224) {
        view.priceMin = 100;
        view.priceMax = 200;
        view.timeStart = candleT0;
        view.timeEnd = candleT0 + fourHoursMs;
    }
    QList<PaintOp> record() const {
        RecordingPaintDevice device(size);
        QPainter painter(&device);
        CandleOverlayPainter(candles, view, intervalMs).paint(painter, QSizeF(size));
        painter.end();
        return device.ops();
    }
};

QList<PaintOp> candleBodies(const QList<PaintOp> &ops) {
    QList<PaintOp> found;
    for (const PaintOp &op : ops)
        if (op.kind == PaintOp::Kind::Fill)
            found.append(op);
    return found;
}

QList<PaintOp> candleWicks(const QList<PaintOp> &ops) {
    QList<PaintOp> found;
    for (const PaintOp &op : ops)
        if (op.kind == PaintOp::Kind::Line)
            found.append(op);
    return found;
}

QStringList candleLines(const testing_support::LogCapture &log) {
    QStringList found;
    for (const QString &line : log.lines())
        if (line.startsWith(QStringLiteral("[CANDLE]")))
            found.append(line);
    return found;
}

} // namespace

TEST(CandleOverlay, NiceDisplayIntervalIsATableEntryThatDividesByTheInterval) {
    struct Case {
        qint64 intervalMs;
        double pxPerCandle;
        qint64 expected;
    } cases[] = {
        {oneMinuteMs, 60000.0 / fourHoursMs * 200, 120000}, // 4 h at 200 px: a target of about 72 s
        {oneMinuteMs, 0.5, 120000},                         // the target itself is an entry
        {180000, 180000.0 / 200000, 900000},                // 5 and 10 minutes are no multiples of 3
        {300000, 300000.0 / 400000, 600000},
        {oneMinuteMs, 60000.0 / 20000000, fourHoursMs}, // beyond the table: capped at 4 h
        {7000, 7000.0 / 23334, 28000},                  // no entry divides by 7 s: the next multiple
        {7000, 7000.0 / 20000000, 14399000},            // ... under the cap
        {oneMinuteMs, 0, fourHoursMs},                  // no width at all: the coarsest
    };
    for (const Case &c : cases)
        EXPECT_EQ(CandleOverlayPainter::niceDisplayInterval(c.intervalMs, c.pxPerCandle), c.expected)
            << c.intervalMs << " at " << c.pxPerCandle << " px";
}

TEST(CandleOverlay, MergedCandlesTakeOpenCloseExtremesAndSumsFromTheirBucket) {
    const qint64 d = 300000;
    // One bucket of three candles, listed with the latest in the middle, then one candle of the next bucket.
    const std::vector<OhlcCandle> candles{candleAt(candleT0, 150, 152, 149, 151, 1, 2, 3),
                                          candleAt(candleT0 + 2 * oneMinuteMs, 151, 158, 150, 157, 4, 5, 6),
                                          candleAt(candleT0 + oneMinuteMs, 151, 153, 141, 152, 7, 8, 9),
                                          candleAt(candleT0 + 5 * oneMinuteMs, 157, 160, 156, 159)};
    const std::vector<OhlcCandle> merged =
        CandleOverlayPainter::aggregateTimeAligned(candles, d, candleT0, candleT0 + fourHoursMs);
    ASSERT_EQ(merged.size(), 2u);
    EXPECT_EQ(merged[0], candleAt(candleT0, 150, 158, 141, 157, 12, 15, 18));
    EXPECT_EQ(merged[1], candleAt(candleT0 + d, 157, 160, 156, 159));

    // Kept from two display intervals before the window to one after it, each aligned to its bucket.
    const qint64 start = candleT0 + 10 * d;
    const qint64 end = start + 4 * d;
    const std::vector<OhlcCandle> span{candleAt(start - 2 * d - 1, 1, 1, 1, 1), candleAt(start - 2 * d, 2, 2, 2, 2),
                                       candleAt(end + d - 1000, 3, 3, 3, 3), candleAt(end + d, 4, 4, 4, 4),
                                       candleAt(end + d + 1, 5, 5, 5, 5)};
    const std::vector<OhlcCandle> kept = CandleOverlayPainter::aggregateTimeAligned(span, d, start, end);
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[0].time, start - 2 * d);
    EXPECT_EQ(kept[1].time, end);
    EXPECT_EQ(kept[1].close, 3);
    EXPECT_EQ(kept[2].time, end + d);
}

TEST(CandleOverlay, FourHoursDrawnRawAtAThousandPixelsAndMergedAtTwoHundred) {
    CandleScene raw(1000);
    raw.candles = minuteCandles(240);
    const QList<PaintOp> rawOps = raw.record();
    const QList<PaintOp> rawBodies = candleBodies(rawOps);
    ASSERT_EQ(rawBodies.size(), 240);
    const double px = 60000.0 / fourHoursMs * 1000; // 4.17 px, bodies 2.9 px wide
    EXPECT_NEAR(rawBodies[0].rect.width(), 0.7 * px, 1e-9);
    EXPECT_NEAR(rawBodies[0].rect.center().x(), px / 2, 1e-9);
    EXPECT_NEAR(rawBodies[239].rect.center().x(), 239 * px + px / 2, 1e-9);
    EXPECT_NEAR(candleWicks(rawOps)[0].penWidth, 0.15 * px, 1e-9);
    EXPECT_EQ(rawBodies[0].colour, risingColour);
    EXPECT_EQ(rawBodies[1].colour, fallingColour);
    EXPECT_TRUE(std::all_of(rawOps.begin(), rawOps.end(), [](const PaintOp &op) { return op.clipped; }));

    // At 200 px a minute is 0.83 px: two-minute candles, 1.67 px each, with 2 px bodies and the thinnest wick.
    CandleScene merged(200);
    merged.candles = minuteCandles(240);
    const QList<PaintOp> mergedOps = merged.record();
    const QList<PaintOp> mergedBodies = candleBodies(mergedOps);
    ASSERT_EQ(mergedBodies.size(), 120);
    const double mergedPx = 120000.0 / fourHoursMs * 200;
    EXPECT_NEAR(mergedBodies[1].rect.center().x(), mergedPx * 1.5, 1e-9);
    EXPECT_DOUBLE_EQ(mergedBodies[1].rect.width(), 2);
    EXPECT_DOUBLE_EQ(candleWicks(mergedOps)[1].penWidth, 0.5);
    // Candles 2 and 3: opens 152 and 153, the second falling to 152.
    EXPECT_EQ(mergedBodies[1].colour, risingColour);
    EXPECT_NEAR(mergedBodies[1].rect.top(), merged.view.priceToY(152, 200), 1e-9);
    EXPECT_NEAR(mergedBodies[1].rect.bottom(), merged.view.priceToY(152, 200) + 2, 1e-9);

    // A single candle far narrower than a pixel is drawn as it is.
    CandleScene single(200);
    single.candles = minuteCandles(1);
    single.view.timeEnd = candleT0 + 100 * fourHoursMs;
    EXPECT_EQ(candleBodies(single.record()).size(), 1);
}

TEST(CandleOverlay, FlatCandlesKeepAVisibleBodyAndWick) {
    CandleScene scene(1000);
    scene.candles = {candleAt(candleT0, 150, 160, 140, 150), candleAt(candleT0 + oneMinuteMs, 150, 150, 150, 150),
                     candleAt(candleT0 + 2 * oneMinuteMs, 160, 170, 130, 140)};
    const QList<PaintOp> ops = scene.record();
    const QList<PaintOp> bodies = candleBodies(ops);
    const QList<PaintOp> wicks = candleWicks(ops);
    ASSERT_EQ(bodies.size(), 3);
    ASSERT_EQ(wicks.size(), 3);
    // Unchanged: rising, 2 px high from the open.
    EXPECT_EQ(bodies[0].colour, risingColour);
    EXPECT_DOUBLE_EQ(bodies[0].rect.top(), 100);
    EXPECT_DOUBLE_EQ(bodies[0].rect.height(), 2);
    EXPECT_DOUBLE_EQ(wicks[0].line.y1(), 80);
    EXPECT_DOUBLE_EQ(wicks[0].line.y2(), 120);
    // High equal to low: a 1 px wick.
    EXPECT_DOUBLE_EQ(wicks[1].line.y1(), 100);
    EXPECT_DOUBLE_EQ(wicks[1].line.y2(), 101);
    // Falling: the body from the open down to the close, outlined.
    EXPECT_EQ(bodies[2].colour, fallingColour);
    EXPECT_DOUBLE_EQ(bodies[2].rect.top(), 80);
    EXPECT_DOUBLE_EQ(bodies[2].rect.height(), 40);
    const auto outline = std::find_if(ops.begin(), ops.end(), [&](const PaintOp &op) {
        return op.kind == PaintOp::Kind::Stroke && op.rect == bodies[2].rect;
    });
    ASSERT_NE(outline, ops.end());
    EXPECT_EQ(outline->colour, QColor::fromRgba(0x66000000));
    EXPECT_DOUBLE_EQ(outline->penWidth, 0.5);
}

TEST(CandleOverlay, TheDiagnosticLineFollowsTheRenderedCountAcrossPaintersAndSymbols) {
    CandleScene first(1000);
    first.candles = minuteCandles(240);
    CandleScene other(1000);
    other.candles = minuteCandles(239);
    other.record(); // whatever an earlier test left, the count now differs from the first scene's

    testing_support::LogCapture log;
    first.record();
    first.record();
    // The other symbol's painter rendering as many candles writes nothing either.
    CandleScene otherSymbol(1000);
    otherSymbol.candles = minuteCandles(240);
    for (OhlcCandle &c : otherSymbol.candles)
        c.open += 3000;
    otherSymbol.record();
    EXPECT_EQ(candleLines(log), QStringList{QStringLiteral("[CANDLE] rendered=240 bars=240 displayTF=60000ms "
                                                           "candlePxW=4.2")});

    // Merged: the display interval and the merged width; buckets beyond one body width of the plot are
    // kept in the list but neither drawn nor counted.
    CandleScene merged(200);
    merged.candles = minuteCandles(240);
    merged.candles.insert(merged.candles.begin(), candleAt(candleT0 - 4 * oneMinuteMs, 150, 151, 149, 150));
    merged.candles.push_back(candleAt(candleT0 + fourHoursMs + 2 * oneMinuteMs, 150, 151, 149, 150));
    EXPECT_EQ(candleBodies(merged.record()).size(), 120);
    EXPECT_EQ(candleLines(log).value(1),
              QStringLiteral("[CANDLE] rendered=120 bars=122 displayTF=120000ms candlePxW=1.7"));
    EXPECT_EQ(candleLines(log).size(), 2);
}

TEST(CandleOverlay, NothingToDrawEndsQuietly) {
    struct Case {
        const char *name;
        void (*change)(CandleScene &);
    } cases[] = {
        {"no candles",
         [](CandleScene &s) {
             s.candles.clear();
         }},
        {"flat range",
         [](CandleScene &s) {
             s.view.priceMax = s.view.priceMin;
         }},
        {"empty window",
         [](CandleScene &s) {
             s.view.timeEnd = s.view.timeStart;
         }},
        {"reversed window",
         [](CandleScene &s) {
             s.view.timeEnd = s.view.timeStart - 1;
         }},
        {"narrow canvas",
         [](CandleScene &s) {
             s.size = QSize(64, 224);
         }},
        {"low canvas",
         [](CandleScene &s) {
             s.size = QSize(1064, 24);
         }},
        {"volume strip fills the rest",
         [](CandleScene &s) {
             s.view.volumeBandHeight = 200;
         }},
        {"all candles long before the window",
         [](CandleScene &s) {
             s.view.timeStart += 10 * fourHoursMs;
             s.view.timeEnd += 10 * fourHoursMs;
         }},
        {"no interval",
         [](CandleScene &s) {
             s.intervalMs = 0;
         }},
    };
    for (const Case &c : cases) {
        CandleScene scene(1000);
        scene.candles = minuteCandles(30);
        c.change(scene);
        testing_support::LogCapture log;
        EXPECT_TRUE(scene.record().isEmpty()) << c.name;
        EXPECT_TRUE(candleLines(log).isEmpty()) << c.name;
    }
}
