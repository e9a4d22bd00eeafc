#include "features/depth_map/presentation/price_structure_painter.h"
#include "recording_paint_device.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

using namespace depth_map;
using testing_support::PaintOp;
using testing_support::RecordingPaintDevice;

namespace {

constexpr qint64 structT0 = 1765000000000;
constexpr qint64 structCandleMs = 10000;

QColor structColour(quint32 argb, double opacity) {
    QColor colour = QColor::fromRgba(argb);
    colour.setAlphaF(float(opacity));
    return colour;
}

OhlcCandle structCandle(int index, double low, double high) {
    return OhlcCandle{structT0 + index * structCandleMs, low, high, low, high, 1, 1, 1};
}

// `flat` candles over 100.00 to 100.14 (a range of 0.14 % of the middle), then `after` candles at 100.5.
std::vector<OhlcCandle> structCandles(int flat, int after = 0, double flatHigh = 100.14) {
    std::vector<OhlcCandle> candles;
    for (int i = 0; i < flat; ++i)
        candles.push_back(structCandle(i, 100, flatHigh));
    for (int i = 0; i < after; ++i)
        candles.push_back(structCandle(flat + i, 100.5, 100.6));
    return candles;
}

// A 1000 x 200 plot over prices 99 to 101 (100 px per unit) and the 120 s of twelve candles.
struct StructScene {
    CappedList<PricePoint> prices{5000};
    CappedList<PricePoint> vwap{5000};
    std::vector<OhlcCandle> candles;
    double highest = 0;
    double lowest = 0;
    DepthMapView view;
    bool candlesShown = false;
    QSize size{1064, 224};

    StructScene() {
        view.priceMin = 99;
        view.priceMax = 101;
        view.timeStart = structT0;
        view.timeEnd = structT0 + 12 * structCandleMs;
    }
    QList<PaintOp> record() const {
        RecordingPaintDevice device(size);
        QPainter painter(&device);
        PriceStructurePainter(prices, vwap, candles, highest, lowest, view, candlesShown).paint(painter, QSizeF(size));
        painter.end();
        return device.ops();
    }
};

// `count` points spread evenly over the scene's window at `value`.
void structFill(CappedList<PricePoint> &points, int count, double value) {
    for (int i = 0; i < count; ++i)
        points.append({structT0 + qint64(i) * 12 * structCandleMs / count, value});
}

QList<PaintOp> structOps(const QList<PaintOp> &ops, PaintOp::Kind kind, const QColor &colour) {
    QList<PaintOp> found;
    for (const PaintOp &op : ops)
        if (op.kind == kind && op.colour == colour)
            found.append(op);
    return found;
}

} // namespace

TEST(PriceStructure, ZonesOfTenOrMoreCandlesInOneForwardPass) {
    using Zone = PriceStructurePainter::Zone;
    const auto withOutliers = [](int outliers, int flat) {
        std::vector<OhlcCandle> candles;
        for (int i = 0; i < outliers; ++i)
            candles.push_back(structCandle(i, 104.9, 105));
        for (int i = 0; i < flat; ++i)
            candles.push_back(structCandle(outliers + i, 100, 100.14));
        return candles;
    };
    std::vector<OhlcCandle> twoLevels = structCandles(12);
    for (int i = 0; i < 12; ++i)
        twoLevels.push_back(structCandle(12 + i, 110, 110.1));
    struct Case {
        const char *name;
        std::vector<OhlcCandle> candles;
        std::vector<Zone> expected;
    } cases[] = {
        {"11 candles are too few to search", structCandles(11), {}},
        {"12 flat candles", structCandles(12), {{0, 11, 100.14, 100}}},
        {"a range of 0.16 % never grows", structCandles(12, 0, 100.16), {}},
        {"ten flat ones then a move", structCandles(10, 2), {{0, 9, 100.14, 100}}},
        {"of 12, a zone may start at candle 1", withOutliers(1, 11), {{1, 11, 100.14, 100}}},
        {"but not at candle 2", withOutliers(2, 10), {}},
        {"the search resumes behind a zone", twoLevels, {{0, 11, 100.14, 100}, {12, 23, 110.1, 110}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PriceStructurePainter::findZones(c.candles), c.expected) << c.name;
}

TEST(PriceStructure, ZonesAreDrawnWideEnoughAndArrowsMarkABreakoutAtTheEnd) {
    const QColor zoneFill = structColour(0xFFAABBFF, 0.04);
    const QColor up = structColour(0xFF00DD66, 0.35);
    const QColor down = structColour(0xFFFF2233, 0.35);
    struct Case {
        const char *name;
        std::vector<OhlcCandle> candles;
        std::optional<double> lastPrice;
        int zones;
        int upLines;
        int downLines;
        qint64 windowMs = 12 * structCandleMs;
    } cases[] = {
        {"ends at the last candle, price above", structCandles(12), 100.3, 1, 3, 0},
        {"ends at the last candle, price below", structCandles(12), 99.9, 1, 0, 3},
        {"ends at the last candle, price inside", structCandles(12), 100.07, 1, 0, 0},
        {"ends at the last candle, no price yet", structCandles(12), std::nullopt, 1, 0, 0},
        {"ends two candles before the last", structCandles(10, 2), 100.3, 1, 3, 0},
        {"... without a price", structCandles(10, 2), std::nullopt, 1, 0, 0},
        {"ends three candles before the last", structCandles(10, 3), 100.3, 1, 0, 0},
        {"ends within 2 px of its start", structCandles(12), 100.3, 0, 0, 0, 1000000000},
    };
    for (const Case &c : cases) {
        StructScene scene;
        scene.candles = c.candles;
        scene.view.timeEnd = structT0 + c.windowMs;
        if (c.lastPrice)
            scene.prices.append({structT0, *c.lastPrice});
        const QList<PaintOp> ops = scene.record();
        EXPECT_EQ(structOps(ops, PaintOp::Kind::Fill, zoneFill).size(), c.zones) << c.name;
        EXPECT_EQ(structOps(ops, PaintOp::Kind::Line, up).size(), c.upLines) << c.name;
        EXPECT_EQ(structOps(ops, PaintOp::Kind::Line, down).size(), c.downLines) << c.name;
    }

    // The zone from the first candle to the last, the arrow from its top right corner 12 px up.
    StructScene scene;
    scene.candles = structCandles(10, 2);
    scene.prices.append({structT0, 100.3});
    const QList<PaintOp> ops = scene.record();
    const QRectF zone = structOps(ops, PaintOp::Kind::Fill, zoneFill).value(0).rect;
    EXPECT_DOUBLE_EQ(zone.left(), 0);
    EXPECT_NEAR(zone.right(), 9 * 1000.0 / 12, 1e-9);
    EXPECT_NEAR(zone.top(), 86, 1e-9);
    EXPECT_NEAR(zone.bottom(), 100, 1e-9);
    EXPECT_EQ(structOps(ops, PaintOp::Kind::Stroke, structColour(0xFFAABBFF, 0.08)).size(), 1);
    const QList<PaintOp> arrow = structOps(ops, PaintOp::Kind::Line, up);
    ASSERT_EQ(arrow.size(), 3);
    EXPECT_EQ(arrow[0].line, QLineF(750, 86, 750, 74));
    EXPECT_EQ(arrow[1].line, QLineF(746, 78, 750, 74));
    EXPECT_EQ(arrow[2].line, QLineF(754, 78, 750, 74));
    EXPECT_DOUBLE_EQ(arrow[0].penWidth, 1.5);

    // A zone wholly before the window is not drawn.
    StructScene later;
    later.candles = structCandles(12);
    later.view.timeStart = structT0 + 12 * structCandleMs;
    later.view.timeEnd = later.view.timeStart + 60000;
    EXPECT_TRUE(structOps(later.record(), PaintOp::Kind::Fill, zoneFill).isEmpty());
}

TEST(PriceStructure, SessionLevelsNeedAKnownLowBelowTheHigh) {
    const QColor hiDash = structColour(0xFF00CC88, 0.22);
    const QColor loDash = structColour(0xFFEE5544, 0.22);
    struct Case {
        const char *name;
        double highest;
        double lowest;
        bool hi;
        bool lo;
    } cases[] = {
        {"both", 100.5, 99.5, true, true},        {"no trade yet", 100.5, 0, false, false},
        {"equal", 99.5, 99.5, false, false},      {"high above the range", 102, 99.5, false, true},
        {"low below it", 100.5, 98, true, false},
    };
    for (const Case &c : cases) {
        StructScene scene;
        scene.highest = c.highest;
        scene.lowest = c.lowest;
        const QList<PaintOp> ops = scene.record();
        EXPECT_EQ(structOps(ops, PaintOp::Kind::Line, hiDash).size(), c.hi ? 100 : 0) << c.name;
        EXPECT_EQ(structOps(ops, PaintOp::Kind::Line, loDash).size(), c.lo ? 100 : 0) << c.name;
        EXPECT_EQ(ops.size(), (c.hi ? 101 : 0) + (c.lo ? 101 : 0)) << c.name; // the dashes and a label each
    }

    StructScene scene;
    scene.highest = 100.5;
    scene.lowest = 99.5;
    const QList<PaintOp> ops = scene.record();
    const QList<PaintOp> dashes = structOps(ops, PaintOp::Kind::Line, hiDash);
    EXPECT_EQ(dashes.front().line, QLineF(0, 50, 6, 50));
    EXPECT_EQ(dashes.back().line, QLineF(990, 50, 996, 50));
    EXPECT_DOUBLE_EQ(dashes.front().penWidth, 0.7);
    const PaintOp *hi = nullptr;
    for (const PaintOp &op : ops)
        if (op.kind == PaintOp::Kind::Text && op.text == QStringLiteral("HI"))
            hi = &op;
    ASSERT_NE(hi, nullptr);
    EXPECT_EQ(hi->colour, structColour(0xFF00CC88, 0.35));
    EXPECT_NEAR(hi->rect.left(), 4, 0.5);
    EXPECT_NEAR(hi->rect.bottom(), 48, 1);
}

TEST(PriceStructure, TrailAndVwapAreThinnedAndTheTrailDimsUnderCandles) {
    // One point for each 240 ms (two pixels) of the clock, the first in it, and the newest: 2400 points
    // 50 ms apart visit one in about five, 500 points 240 ms apart each one, one point none.
    const QColor glow = structColour(0xFF00DDFF, 0.1);
    const auto expected = [](const CappedList<PricePoint> &points) {
        int runs = 0;
        qint64 last = std::numeric_limits<qint64>::min();
        for (const PricePoint &p : points)
            if (p.time / 240 != last) {
                last = p.time / 240;
                ++runs;
            }
        const bool newestFirst =
            points.size() < 2 || points[points.size() - 2].time / 240 != points.back().time / 240;
        return runs + (newestFirst ? 0 : 1);
    };
    struct Case {
        int points;
        int least, most;
    } trails[] = {{2400, 500, 502}, {500, 500, 501}, {1599, 500, 502}, {1, 0, 0}};
    for (const Case &c : trails) {
        StructScene scene;
        structFill(scene.prices, c.points, 100);
        const QList<PaintOp> paths = structOps(scene.record(), PaintOp::Kind::Path, glow);
        ASSERT_EQ(paths.size(), c.most ? 1 : 0) << c.points;
        if (c.most) {
            EXPECT_EQ(paths[0].path.elementCount(), expected(scene.prices)) << c.points;
            EXPECT_GE(paths[0].path.elementCount(), c.least) << c.points;
            EXPECT_LE(paths[0].path.elementCount(), c.most) << c.points;
            // The newest point ends the line.
            const QPainterPath::Element end = paths[0].path.elementAt(paths[0].path.elementCount() - 1);
            EXPECT_NEAR(end.x, double(scene.prices.back().time - structT0) / 120, 1e-9) << c.points;
        }
    }
    // Anchored to the clock: with the oldest points gone (as a capped list drops them) the same points
    // are visited after them.
    {
        StructScene full;
        structFill(full.prices, 2400, 100);
        StructScene later;
        for (std::size_t i = 37; i < full.prices.size(); ++i)
            later.prices.append(full.prices[i]);
        const QPainterPath a = structOps(full.record(), PaintOp::Kind::Path, glow).value(0).path;
        const QPainterPath b = structOps(later.record(), PaintOp::Kind::Path, glow).value(0).path;
        ASSERT_GT(b.elementCount(), 10);
        const int skipped = a.elementCount() - b.elementCount();
        for (int k = 1; k < b.elementCount(); ++k)
            EXPECT_EQ(QPointF(b.elementAt(k)), QPointF(a.elementAt(k + skipped))) << k;
    }

    // Only points in the window; the core line bright, or faint while candles are shown.
    StructScene scene;
    structFill(scene.prices, 10, 100);
    scene.prices.append({scene.view.timeEnd + 1, 100.5});
    const QList<PaintOp> bright = scene.record();
    ASSERT_EQ(structOps(bright, PaintOp::Kind::Path, glow).size(), 1);
    EXPECT_EQ(structOps(bright, PaintOp::Kind::Path, glow)[0].path.elementCount(), 10);
    EXPECT_EQ(structOps(bright, PaintOp::Kind::Path, structColour(0xFFFFFFFF, 0.9)).value(0).penWidth, 1.5);
    scene.candlesShown = true;
    const QList<PaintOp> dim = scene.record();
    EXPECT_EQ(structOps(dim, PaintOp::Kind::Path, structColour(0xFF00DDFF, 0.03)).size(), 1);
    EXPECT_EQ(structOps(dim, PaintOp::Kind::Path, structColour(0xFFFFFFFF, 0.12)).value(0).penWidth, 0.8);

    // VWAP: the same rule, 1200 points 100 ms apart.
    StructScene vwap;
    structFill(vwap.vwap, 1200, 100);
    const QList<PaintOp> line = structOps(vwap.record(), PaintOp::Kind::Path, structColour(0xFFFFCC00, 0.4));
    ASSERT_EQ(line.size(), 1);
    EXPECT_EQ(line[0].path.elementCount(), expected(vwap.vwap));
    EXPECT_DOUBLE_EQ(line[0].penWidth, 1.2);
}

TEST(PriceStructure, VwapLabelSitsAtTheLatestValueWhileItIsInRange) {
    struct Case {
        double last;
        bool labelled;
    } cases[] = {{100.8, true}, {101, true}, {101.5, false}, {98.9, false}};
    for (const Case &c : cases) {
        // The visible line ends at 100; the latest value lies after the window.
        StructScene scene;
        structFill(scene.vwap, 20, 100);
        scene.vwap.append({scene.view.timeEnd + 5000, c.last});
        const QList<PaintOp> ops = scene.record();
        EXPECT_EQ(structOps(ops, PaintOp::Kind::Path, structColour(0xFFFFCC00, 0.4)).size(), 1) << c.last;
        const auto label = std::find_if(ops.begin(), ops.end(), [](const PaintOp &op) {
            return op.kind == PaintOp::Kind::Text && op.text == QStringLiteral("VWAP");
        });
        ASSERT_EQ(label != ops.end(), c.labelled) << c.last;
        if (!c.labelled)
            continue;
        EXPECT_EQ(label->colour, QColor::fromRgba(0x66FFCC00));
        EXPECT_NEAR(label->rect.right(), 996, 0.5);
        EXPECT_NEAR(label->rect.bottom(), scene.view.priceToY(c.last, 200) - 2, 1);
    }
}

TEST(PriceStructure, NothingToDrawEndsQuietly) {
    struct Case {
        const char *name;
        void (*change)(StructScene &);
    } cases[] = {
        {"flat range",
         [](StructScene &s) {
             s.view.priceMax = s.view.priceMin;
         }},
        {"narrow canvas",
         [](StructScene &s) {
             s.size = QSize(64, 224);
         }},
        {"volume strip fills the rest",
         [](StructScene &s) {
             s.view.volumeBandHeight = 200;
         }},
        {"every list too short",
         [](StructScene &s) {
             s.prices.clear();
             s.vwap.clear();
             s.candles.resize(11);
             s.highest = 0;
         }},
    };
    for (const Case &c : cases) {
        StructScene scene;
        structFill(scene.prices, 50, 100);
        structFill(scene.vwap, 50, 100.1);
        scene.candles = structCandles(12);
        scene.highest = 100.5;
        scene.lowest = 99.5;
        c.change(scene);
        EXPECT_TRUE(scene.record().isEmpty()) << c.name;
    }
}
