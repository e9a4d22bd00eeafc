/*
 * Checks the arithmetic that turns prices and times into pixels and back, the step, colour and
 * stride choices for drawing, and the upkeep of the chart's columns and trades as their source
 * lists change. The mapping and scale tests compare tables or single calls with expected results
 * and share no state. The two follower tests work differently: one kept copy lives through a
 * series of changes to the source list and is compared after each with a copy built from scratch.
 * Their steps depend on order, since each starts from what the previous one left behind.
 */
#include "features/depth_map/presentation/depth_map_view.h"
#include "features/depth_map/presentation/depth_map_chart.h"
#include "features/depth_map/presentation/depth_map_view_compute.h"
#include "features/depth_map/presentation/heatmap_painter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using namespace depth_map;

namespace {

DepthMapView viewOf(double priceMin, double priceMax, qint64 start, qint64 end) {
    DepthMapView view;
    view.priceMin = priceMin;
    view.priceMax = priceMax;
    view.timeStart = start;
    view.timeEnd = end;
    return view;
}

// Price grows upwards while y grows downwards, so on 400 px the top price 200 is y 0 and the
// bottom price 100 is y 400. Prices outside the range are not clamped: 250 lies half a range above
// the top and gives -200, which is what lets yToPrice recover it.
TEST(DepthMapView, PriceMapsTopToBottomAndBack) {
    const DepthMapView view = viewOf(100, 200, 0, 1000);
    struct Case {
        double price;
        double y;
    } cases[] = {{200, 0}, {100, 400}, {150, 200}, {250, -200}, {50, 600}};
    for (const Case &c : cases) {
        EXPECT_DOUBLE_EQ(view.priceToY(c.price, 400), c.y) << c.price;
        EXPECT_NEAR(view.yToPrice(view.priceToY(c.price, 400), 400), c.price, 1e-9) << c.price;
    }
    // An empty or inverted range puts every price in the middle.
    for (const DepthMapView &flat : {viewOf(150, 150, 0, 1000), viewOf(200, 100, 0, 1000)})
        for (double price : {0.0, 150.0, 1e9})
            EXPECT_DOUBLE_EQ(flat.priceToY(price, 400), 200);
}

TEST(DepthMapView, TimeMapsAcrossTheWindowTruncatingMilliseconds) {
    // 3000 ms across 600 px make 0.2 px per millisecond, so 1500 ms lands on x 300. Going back,
    // one pixel is worth 5 ms.
    const DepthMapView view = viewOf(0, 1, 1765000000000, 1765000003000);
    EXPECT_EQ(view.windowMs(), 3000);
    EXPECT_DOUBLE_EQ(view.timeToX(1765000000000, 600), 0);
    EXPECT_DOUBLE_EQ(view.timeToX(1765000003000, 600), 600);
    EXPECT_DOUBLE_EQ(view.timeToX(1765000001500, 600), 300);
    EXPECT_EQ(view.xToTimeMs(0, 600), 1765000000000);
    EXPECT_EQ(view.xToTimeMs(600, 600), 1765000003000);
    EXPECT_EQ(view.xToTimeMs(0.19, 600), 1765000000000);  // 0.95 ms is dropped
    EXPECT_EQ(view.xToTimeMs(100.1, 600), 1765000000500); // 500.5 ms reads 500
    // Callers test the window first: the mapping itself has no guard.
    EXPECT_FALSE(std::isfinite(viewOf(0, 1, 5, 5).timeToX(6, 600)));
}

TEST(DepthMapView, PlotLeavesThePriceAxisTheTimeAxisAndTheVolumeStrip) {
    // The width loses 64 px to the price axis. The height loses the 40 px strip and 24 px for the
    // time axis: 1080 - 40 - 24 = 1016.
    EXPECT_EQ(chartPlotRect(QSizeF(1920, 1080), 40), QRectF(0, 0, 1856, 1016));
    // 64 px is exactly what the axis takes, so no plot is left. The check asks for a width that is
    // not positive rather than for exactly 0.
    EXPECT_FALSE(chartPlotRect(QSizeF(64, 500), 0).width() > 0);
    EXPECT_FALSE(chartPlotRect(QSizeF(500, 64), 40).height() > 0);
}

TEST(HeatmapScales, NiceStep) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Steps are 1, 2 or 5 times a power of ten. 37.5 is 3.75 tens and goes up to 50, while 3.5
    // still goes down to 2. Zero, negative and NaN input give 1, so a caller can divide by the
    // result.
    struct Case {
        double rough;
        double step;
    } cases[] = {{1.5, 1}, {1.6, 2}, {37.5, 50}, {0.08, 0.1}, {3.5, 2}, {7.6, 10}, {0, 1}, {-4, 1}, {nan, 1}};
    for (const Case &c : cases)
        EXPECT_NEAR(HeatmapPainter::niceStep(c.rough), c.step, 1e-12) << c.rough;
}

TEST(HeatmapScales, AdaptiveTimeStep) {
    // Four hours on 900 px get 30-minute steps, 112.5 px apart. An empty window or a plot without
    // width falls back to one minute, and a window of 2^40 ms, over 34 years, still gets four
    // hours.
    struct Case {
        qint64 windowMs;
        double width;
        qint64 step;
    } cases[] = {{14400000, 900, 1800000},
                 {60000, 100, 30000},
                 {60000, 0, 60000},
                 {0, 900, 60000},
                 {3600000, 1856, 300000},
                 {1000, 5000, 1000},
                 {qint64(1) << 40, 900, 14400000}};
    for (const Case &c : cases)
        EXPECT_EQ(HeatmapPainter::adaptiveTimeStepMs(c.windowMs, c.width), c.step) << c.windowMs << " " << c.width;
}

TEST(HeatmapScales, ColourRampStopsAndSaturation) {
    // Values above 1 and NaN both take the last colour. At 0.05 the blue channel is midway between
    // 0x05 and 0x22, which is 19.5 and rounds to 0x14.
    struct Case {
        double t;
        QRgb colour;
    } cases[] = {{0, 0xFF000005},
                 {0.1, 0xFF080822},
                 {0.5, 0xFF00AA77},
                 {0.9, 0xFFFF8800},
                 {1, 0xFFFFAA22},
                 {1.7, 0xFFFFAA22},
                 {std::numeric_limits<double>::quiet_NaN(), 0xFFFFAA22},
                 {0.05, 0xFF040414}}; // halfway between the first two stops
    for (const Case &c : cases)
        EXPECT_EQ(HeatmapPainter::heatColor(c.t).rgba(), c.colour) << c.t;
}

// The stride is the smallest number of columns that puts drawn ones at least 0.8 px apart, with
// columns 100 ms apart. Four hours on 1000 px give 0.0069 px per column, so 115.2 columns are
// needed, rounded up to 116.
TEST(HeatmapScales, ColumnStrideKeepsDrawnColumnsApart) {
    EXPECT_EQ(HeatmapPainter::columnStride(14400000, 1000), 116); // 4 h on 1000 px
    EXPECT_EQ(HeatmapPainter::columnStride(125000, 1000), 1);     // exactly 0.8 px
    EXPECT_EQ(HeatmapPainter::columnStride(3600000, 1856), 16);
}


// The chart's inputs follow the engine's lists through every kind of change those lists see, and
// always hold what a fresh copy would.
TEST(ChartInputs, VisibleColumnsFollowTheEnginesList) {
    constexpr qint64 t0 = 1765000000000;
    CappedList<HeatmapColumn> columns(50);
    qint64 next = 0;
    // The counter runs on across calls, so times stay 100 ms apart and do not repeat, even after
    // old columns have been dropped.
    const auto add = [&](int n, bool synthetic = false) {
        for (int i = 0; i < n; ++i, ++next)
            columns.append(HeatmapColumn{t0 + next * 100, HeatmapLevels{{100.0 + double(next), 1}}, synthetic});
    };
    QList<HeatmapColumn> followed;
    DepthMapView view = viewOf(0, 1, t0, t0 + 2000);
    // The followed list carries over from step to step while the fresh one is rebuilt. The size
    // assertion leaves just this lambda, before any index could run past the end, and later steps
    // still run.
    const auto check = [&](const char *step) {
        view_compute::followVisibleColumns(followed, columns, view);
        const QList<HeatmapColumn> fresh = view_compute::visibleColumns(columns, view);
        ASSERT_EQ(followed.size(), fresh.size()) << step;
        for (qsizetype i = 0; i < fresh.size(); ++i) {
            EXPECT_EQ(followed[i].time, fresh[i].time) << step << " " << i;
            // Comparing addresses rather than values proves that both lists share the same level
            // storage; an equal but stale copy would fail.
            EXPECT_EQ(followed[i].levels.constData(), fresh[i].levels.constData()) << step << " " << i;
        }
    };
    add(10, true);
    check("synthetic columns");
    add(10);
    check("live columns appended");
    view.timeStart += 500;
    view.timeEnd += 1000;
    check("the window moves on");
    add(40);
    check("beyond the cap: the oldest are dropped");
    view.timeStart = t0 + 4000;
    view.timeEnd = t0 + 5500;
    check("panned into the past");
    view.timeStart = t0 + 3000;
    check("wider to the left");
    view.timeEnd = t0 + 3900;
    check("narrower on the right");
    view.timeStart = t0 + 100000;
    view.timeEnd = t0 + 200000;
    check("a window with nothing in it");
    view.timeStart = t0;
    view.timeEnd = t0 + 10000;
    check("back over everything");
    add(3);
    check("everything in view while the oldest drop");
    std::vector<HeatmapColumn> older;
    // Built backwards from the current front, then reversed, because the list is kept in ascending
    // time.
    for (int i = 1; i <= 5; ++i)
        older.push_back(HeatmapColumn{columns.front().time - i * 100, HeatmapLevels{{1, 1}}, false});
    std::reverse(older.begin(), older.end());
    columns.prepend(older.begin(), older.end());
    check("stored history in front");
    // Times are multiples of 100 ms, so this takes out one column in three and leaves gaps inside
    // the range already followed.
    columns.removeIf([](const HeatmapColumn &c) { return c.time % 300 == 0; });
    check("columns removed between the kept ends");
    const std::vector<HeatmapColumn> copies(columns.begin(), columns.end());
    columns.clear();
    for (HeatmapColumn c : copies) {
        // Building from iterators allocates new storage. A follower that compared times alone
        // would keep the old lists and fail the address check.
        c.levels = HeatmapLevels(c.levels.begin(), c.levels.end()); // equal, but other lists
        columns.append(std::move(c));
    }
    check("the same times with other levels");
}

TEST(ChartInputs, TradesFollowTheEnginesList) {
    CappedList<AggTrade> trades(20);
    qint64 next = 0;
    // Quantities cycle through 0, 0.5, 1 and 1.5, so the minimums 0.5 and 1 used below fall
    // exactly on a quantity that occurs.
    const auto add = [&](int n) {
        for (int i = 0; i < n; ++i, ++next)
            trades.append(AggTrade{QStringLiteral("BTCUSDT"), 100 + double(next % 7), double(next % 4) * 0.5,
                                   1765000000000 + next * 10, next % 2 == 0});
    };
    view_compute::FollowedTrades followed;
    double minSize = 0.5;
    const auto check = [&](const char *step) {
        followed.follow(trades, minSize);
        EXPECT_EQ(followed.trades(), DepthMapChart::tradesAtLeast(trades, minSize)) << step;
    };
    check("nothing yet");
    add(5);
    check("the first trades");
    add(3);
    check("a few more");
    add(30);
    check("beyond the cap");
    check("no new trade");
    // The source list is unchanged here, so the follower has to react to the minimum alone.
    minSize = 1;
    check("a larger minimum");
    minSize = 0;
    check("every trade");
    add(1);
    check("one more");
    trades.removeIf([](const AggTrade &t) { return t.time % 30 == 0; });
    check("trades removed between the kept ends");
    const std::vector<AggTrade> older{AggTrade{QStringLiteral("BTCUSDT"), 90, 2, 1, true},
                                      AggTrade{QStringLiteral("BTCUSDT"), 91, 2, 2, false}};
    trades.prepend(older.begin(), older.end());
    check("older trades in front");
    std::vector<AggTrade> merged(trades.begin(), trades.end());
    // The new trade has the same time as the one it is put in front of, so time alone cannot tell
    // them apart.
    merged.insert(merged.begin() + 5, AggTrade{QStringLiteral("BTCUSDT"), 95, 3, merged[5].time, true});
    trades.clear();
    for (const AggTrade &t : merged)
        trades.append(t);
    check("a trade merged in between");
    trades.clear();
    check("cleared");
    add(4);
    check("new after the clear");
    // The same follower now gets a different list, and nothing of the first one may remain in its
    // result.
    CappedList<AggTrade> other(20);
    other.append(AggTrade{QStringLiteral("ETHUSDT"), 3000, 1, 5, false});
    followed.follow(other, minSize);
    EXPECT_EQ(followed.trades(), DepthMapChart::tradesAtLeast(other, minSize)) << "the other engine";
}

} // namespace
