#include "features/depth_map/presentation/depth_map_view.h"
#include "features/depth_map/presentation/heatmap_painter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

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
    EXPECT_EQ(chartPlotRect(QSizeF(1920, 1080), 40), QRectF(0, 0, 1856, 1016));
    EXPECT_FALSE(chartPlotRect(QSizeF(64, 500), 0).width() > 0);
    EXPECT_FALSE(chartPlotRect(QSizeF(500, 64), 40).height() > 0);
}

TEST(HeatmapScales, NiceStep) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double rough;
        double step;
    } cases[] = {{1.5, 1}, {1.6, 2}, {37.5, 50}, {0.08, 0.1}, {3.5, 2}, {7.6, 10}, {0, 1}, {-4, 1}, {nan, 1}};
    for (const Case &c : cases)
        EXPECT_NEAR(HeatmapPainter::niceStep(c.rough), c.step, 1e-12) << c.rough;
}

TEST(HeatmapScales, AdaptiveTimeStep) {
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

TEST(HeatmapScales, ColumnStrideKeepsDrawnColumnsApart) {
    EXPECT_EQ(HeatmapPainter::columnStride(14400000, 1000), 116); // 4 h on 1000 px
    EXPECT_EQ(HeatmapPainter::columnStride(125000, 1000), 1);     // exactly 0.8 px
    EXPECT_EQ(HeatmapPainter::columnStride(3600000, 1856), 16);
}

} // namespace
