// The heat-map's time viewport and the per-frame view: forward space, window from the candle
// width, the pan bounds, drags, the four cases of the view, the price fit, the visible columns and
// the book levels of the forward space.
#include "core/clock.h"
#include "engine_test_support.h"
#include "features/depth_map/data/binance_ws_service.h"
#include "features/depth_map/data/models/depth_map_settings.h"
#include "features/depth_map/domain/orderflow_engine.h"
#include "features/depth_map/presentation/depth_map_view_compute.h"
#include "features/depth_map/presentation/depth_map_viewport_controller.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace depth_map;
using namespace depth_map::view_compute;
using depth_map_testing::bookSnapshot;
using depth_map_testing::makeTrade;
using testing_support::LogCapture;

namespace {

// The present for every test here, fixed so that expected times are exact. It is 200 s past a
// five-minute boundary, which the last test relies on.
constexpr qint64 now = 1'700'000'000'000;
constexpr qint64 hour = 3'600'000;
constexpr qint64 fourHours = 4 * hour;
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// Low and high each fill two fields and the last three values are constant, so a candle differs
// just in time and range. Equal low and high make a flat candle.
OhlcCandle candle(qint64 time, double low, double high) {
    return OhlcCandle{time, low, high, low, high, 1, 1, 2};
}

class ViewportTest : public ::testing::Test {
protected:
    // Code that reads the clock itself, instead of taking the time as an argument, sees the same
    // present as the expectations.
    void SetUp() override {
        Clock::setForTesting([] { return now; });
    }
    // The replacement is set through a static call and would otherwise outlive this test and reach
    // the next.
    void TearDown() override { Clock::setForTesting(nullptr); }
};

// One engine, fed through its own steps.
class ViewTest : public ViewportTest {
protected:
    // The order of these members matters: the engine is constructed with the client and the probe
    // refers to the engine, so each must exist before the next and be destroyed after it.
    BinanceWsService client;
    OrderflowEngine engine{QStringLiteral("BTCUSDT"), client};
    OrderflowEngineTestProbe probe{engine};
    DepthMapViewportController viewport;
    DepthMapSettings settings;

    DepthMapView view(std::optional<QPointF> hover = QPointF(10, 20)) const {
        return computeView({engine, viewport, settings, 1, 0, hover, now});
    }
    // Puts a trade one second before the present straight into the engine's lists, which is enough
    // for the view to know a price.
    void setPrice(double price) { probe.addHistoryTrade(makeTrade(price, 1, now - 1000)); }
};

} // namespace

TEST_F(ViewportTest, ForwardExtensionIsTheRatiosShareOfTheDrawnSpan) {
    const struct {
        qint64 span;
        double ratio;
        qint64 expected;
    } cases[] = {
        {fourHours, 0.2, hour},
        {fourHours, 0.5, fourHours * 3 / 7}, // clamped to 0.3, truncated
        {fourHours, 0, fourHours / 19},      // clamped to 0.05
        {fourHours, notANumber, fourHours / 19},
        {0, 0.2, 0},
        {-5, 0.2, 0},
        {1, 0.2, 0}, // 0.25 truncated
    };
    for (const auto &c : cases)
        EXPECT_EQ(DepthMapViewportController::forwardExtensionMs(c.span, c.ratio), c.expected)
            << c.span << " at " << c.ratio;

    DepthMapViewportController vp;
    vp.startMs = now - fourHours;
    vp.endMs = now;
    // The hour of forward space is a fifth of the five hours drawn, which is the ratio asked for.
    EXPECT_EQ(vp.totalSpanMs(0.2), fourHours + hour);
}

TEST_F(ViewportTest, TheWindowFollowsTheCandleWidthWithinFiveSecondsAndADay) {
    // The window is chartWidth / candleWidth * interval: 1200 px at 8 px hold 150 candles, so 150
    // minutes. Partial candles count: 1001 px at 3 px give 20,020,000 ms, where 333 whole candles
    // would give 19,980,000. The last row but two works out at 720 ms and is raised to five
    // seconds.
    const struct {
        double chartWidth, candleWidth;
        qint64 interval, expected;
    } cases[] = {
        {1200, 8, 60000, 150 * 60000},  {1200, 8, 180000, 450 * 60000},
        {10000, 1.5, 300000, 86400000}, // more than 23 days
        {0, 8, 60000, 75 * 60000},      // 600 px stand in
        {-40, 8, 60000, 75 * 60000},    {notANumber, 8, 60000, 75 * 60000},
        {120, 400, 60000, 18000},       {120, 10000, 60000, 5000},
        {1000, 3, 60000, 20000000}, // 20,000,000 exactly
        {1001, 3, 60000, 20020000},
    };
    for (const auto &c : cases)
        EXPECT_EQ(windowMsFromCandleWidth(c.chartWidth, c.candleWidth, c.interval), c.expected)
            << c.chartWidth << " px at " << c.candleWidth;
}

TEST_F(ViewportTest, TheCandleWidthIsRaisedSoTheWindowFitsTheData) {
    // The span of the data runs from the first candle to the present, not to the last candle,
    // which is why this counts as two hours.
    const std::vector<OhlcCandle> twoHours{candle(now - 2 * hour, 1, 2), candle(now - hour, 1, 2)};
    // 1200 px over 2 h of 1-minute candles needs 10 px; 8 is raised, 12 stays.
    EXPECT_DOUBLE_EQ(candleWidthClampedToData(8, 1200, 60000, twoHours, now), 10);
    EXPECT_DOUBLE_EQ(candleWidthClampedToData(12, 1200, 60000, twoHours, now), 12);
    // Past the gestures' 60 px bound when the data is short.
    const std::vector<OhlcCandle> tenMinutes{candle(now - 600000, 1, 2), candle(now - 60000, 1, 2)};
    // Ten minutes of data are ten candles, and 1200 px / 10 = 120 px.
    EXPECT_DOUBLE_EQ(candleWidthClampedToData(8, 1200, 60000, tenMinutes, now), 120);
    EXPECT_DOUBLE_EQ(candleWidthClampedToData(8, 0, 60000, tenMinutes, now), 60) << "600 px stand in";
    // A single candle gives no span to fit, so the width comes back unchanged.
    EXPECT_DOUBLE_EQ(candleWidthClampedToData(8, 1200, 60000, {candle(now - hour, 1, 2)}, now), 8) << "one candle";
    // The first candle starts after the present, which makes the span negative; the requested
    // width has to survive that.
    const std::vector<OhlcCandle> future{candle(now + 60000, 1, 2), candle(now + 120000, 1, 2)};
    EXPECT_DOUBLE_EQ(candleWidthClampedToData(8, 1200, 60000, future, now), 8) << "no span";
}

TEST_F(ViewportTest, ClampingKeepsTheStartAfterTheOldestAndTheEndNearNow) {
    const qint64 window = hour;
    // The end may run at most a quarter window past the present, here 15 minutes.
    const qint64 maxEnd = now + window / 4;
    // Clamping moves the window and keeps its length. In the third case the start first moves to
    // the oldest time, ten minutes ago, which puts the end 50 minutes ahead. The end rule then
    // pulls it back to 15 minutes ahead and the start to 45 minutes ago, before the oldest.
    const struct {
        const char *name;
        std::optional<qint64> oldest;
        qint64 start, end;
        qint64 expectStart, expectEnd;
    } cases[] = {
        {"no limit yet", std::nullopt, now - 9 * hour, now - 8 * hour, now - 9 * hour, now - 8 * hour},
        {"before the oldest", now - 5 * hour, now - 5 * hour - 10, now - 4 * hour - 10, now - 5 * hour, now - 4 * hour},
        {"before an oldest less than a window ago: the end rule wins", now - 10 * 60000, now - 10 * 60000 - 10,
         now + window - 10 * 60000 - 10, maxEnd - window, maxEnd},
        {"past a quarter window ahead", now - 9 * hour, now, now + window, maxEnd - window, maxEnd},
        {"inside", now - 9 * hour, now - 2 * hour, now - hour, now - 2 * hour, now - hour},
    };
    for (const auto &c : cases) {
        // The fields are set directly, so the result depends on the clamping step and the fixed
        // clock, not on an earlier drag or initialisation.
        DepthMapViewportController vp;
        vp.windowSizeMs = window;
        vp.oldestMs = c.oldest;
        vp.startMs = c.start;
        vp.endMs = c.end;
        vp._clampToBounds();
        EXPECT_EQ(vp.startMs, c.expectStart) << c.name;
        EXPECT_EQ(vp.endMs, c.expectEnd) << c.name;
    }
}

TEST_F(ViewportTest, InitialisingGoingLiveAndDragging) {
    LogCapture log;
    DepthMapViewportController vp;
    // Start and end are still unset here, so a drag must leave the mode alone; otherwise the chart
    // would be static before it had a window.
    vp.onHorizontalDragPixels(100, 1000, 0.2);
    EXPECT_EQ(vp.mode, DepthMapViewportMode::followLive) << "no drag before the first window";
    vp.updateViewportOnNewTick(now);
    EXPECT_EQ(vp.endMs, 0) << "no tick either";

    vp.initViewport({candle(now - 3 * hour, 1, 2), candle(now - 2 * hour, 1, 2)});
    EXPECT_TRUE(vp.initialized);
    // The first window is four hours long even though the candles reach back just three. The
    // oldest time is recorded but does not shorten it.
    EXPECT_EQ(vp.startMs, now - fourHours);
    EXPECT_EQ(vp.endMs, now);
    EXPECT_EQ(vp.windowSizeMs, fourHours);
    EXPECT_EQ(vp.oldestMs, now - 3 * hour);
    EXPECT_TRUE(log.contains(QStringLiteral("[VIEWPORT] INIT DONE start=%1 end=%2 windowSizeMs=%3 oldest=%4")
                                 .arg(now - fourHours)
                                 .arg(now)
                                 .arg(fourHours)
                                 .arg(now - 3 * hour)));

    // A length other than the initial four hours, so that a repeated initialisation would show.
    vp.windowSizeMs = hour;
    vp.initViewport({});
    EXPECT_TRUE(log.contains("[VIEWPORT] init skipped"));
    EXPECT_EQ(vp.windowSizeMs, hour) << "the second call changes nothing";
    EXPECT_EQ(vp.oldestMs, now - 3 * hour);

    vp.goLive(now);
    ASSERT_EQ(vp.startMs, now - hour);
    // A shift that rounds to 0 ms is no drag.
    vp.onHorizontalDragPixels(0.0001, 10000, 0.2);
    // The shift was 0.0001 / 10000 of 4,500,000 ms, or 0.045 ms.
    EXPECT_EQ(vp.mode, DepthMapViewportMode::followLive);
    vp.onHorizontalDragPixels(50, 0.5, 0.2);
    EXPECT_EQ(vp.mode, DepthMapViewportMode::followLive) << "a plot under 1 px";

    // 100 px of 1000 over 1 h + 15 min forward space: 7.5 minutes back.
    vp.onHorizontalDragPixels(100, 1000, 0.2);
    EXPECT_EQ(vp.mode, DepthMapViewportMode::staticView);
    // Pixels are scaled by the total span including the forward space: a tenth of 4,500,000 ms.
    // Scaling by the window alone would give 360,000 ms, and the chart would lag behind the
    // pointer.
    EXPECT_EQ(vp.endMs, now - 450000);
    EXPECT_EQ(vp.startMs, now - hour - 450000);
    EXPECT_TRUE(log.contains("[VIEWPORT] STATIC_VIEW (drag)"));
    vp.updateViewportOnNewTick(now + 5000);
    EXPECT_EQ(vp.endMs, now - 450000) << "a static window ignores ticks";
    // Dragging far back stops at the oldest candle.
    vp.onHorizontalDragPixels(100000, 1000, 0.2);
    // The drag asked for 125 hours. The start stops at the oldest candle and the end follows one
    // window later, so the length stays one hour.
    EXPECT_EQ(vp.startMs, now - 3 * hour);
    EXPECT_EQ(vp.endMs, now - 2 * hour);

    // goLive neither clamps nor waits for the first window.
    vp.goLive(now + 2 * hour);
    EXPECT_EQ(vp.mode, DepthMapViewportMode::followLive);
    // The clock still reads the earlier present, so clamping would have stopped the end 15 minutes
    // after it.
    EXPECT_EQ(vp.endMs, now + 2 * hour);
    DepthMapViewportController fresh;
    fresh.goLive(now);
    // Without initialisation the window is one minute long, so the start still lies before the
    // end.
    EXPECT_EQ(fresh.startMs, now - 60000);
    EXPECT_FALSE(fresh.initialized);
    EXPECT_TRUE(log.contains("[VIEWPORT] GO LIVE → FOLLOW_LIVE"));
}

TEST_F(ViewTest, TheFourCasesOfTheView) {
    // Above the upper bound of 0.3, so each case with forward space shows the clamped ratio, and
    // its extension is 3/7 of the window.
    settings.forwardSpaceRatio = 0.9;
    settings.volumeBarHeight = 33;
    settings.heatmapIntensity = 0.4;
    const QPointF hover(10, 20);
    struct Case {
        const char *name;
        bool initialized;
        double price; // 0: unknown
        qint64 start, end;
        bool crosshair, liveNow;
        double ratio, band;
    };
    const qint64 vs = now - hour;
    // The window ends a minute before the present, so a view that used the present as its end
    // would be noticed.
    const qint64 ve = now - 60000;
    // A known price is what brings the crosshair and the volume band, and either a price or a
    // window is enough for the live marker and the forward space. With neither, the view is the
    // plain last four hours.
    const Case cases[] = {
        {"window and price", true, 60000, vs, ve + (ve - vs) * 3 / 7, true, true, 0.3, 33},
        {"window, no price", true, 0, vs, ve + (ve - vs) * 3 / 7, false, true, 0.3, 0},
        {"window, NaN counts as a price", true, notANumber, vs, ve + (ve - vs) * 3 / 7, true, true, 0.3, 33},
        {"price before the first window", false, 60000, now - fourHours, now + fourHours * 3 / 7, true, true, 0.3, 33},
        {"nothing yet", false, 0, now - fourHours, now, false, false, 0, 0},
    };
    for (const Case &c : cases) {
        // Each case gets its own engine, because a trade added for one would give the next a known
        // price. NaN differs from 0, so its case does add a trade.
        BinanceWsService ws;
        OrderflowEngine e(QStringLiteral("BTCUSDT"), ws);
        if (c.price != 0)
            OrderflowEngineTestProbe{e}.addHistoryTrade(makeTrade(c.price, 1, now - 1000));
        DepthMapViewportController vp;
        vp.initialized = c.initialized;
        // The bounds are set even where the controller is not initialised; those cases expect the
        // four-hour default, which shows that the bounds are ignored.
        vp.startMs = vs;
        vp.endMs = ve;
        const DepthMapView v = computeView({e, vp, settings, 1, 0, hover, now});
        EXPECT_EQ(v.timeStart, c.start) << c.name;
        EXPECT_EQ(v.timeEnd, c.end) << c.name;
        EXPECT_EQ(v.crosshair.has_value(), c.crosshair) << c.name;
        EXPECT_EQ(v.liveNow, c.liveNow ? std::optional<qint64>(now) : std::nullopt) << c.name;
        EXPECT_DOUBLE_EQ(v.forwardRatio, c.ratio) << c.name;
        EXPECT_DOUBLE_EQ(v.volumeBandHeight, c.band) << c.name;
        EXPECT_DOUBLE_EQ(v.intensity, 0.4) << c.name;
        // Without a price the range is 0 to 1, not empty, so mapping prices to pixels still has a
        // height to divide by.
        if (c.price == 0) {
            EXPECT_EQ(v.priceMin, 0) << c.name;
            EXPECT_EQ(v.priceMax, 1) << c.name;
        }
    }

    // In static view there is no present, and hidden volume bars take no band.
    setPrice(60000);
    // Price and window are both known here, so the missing live marker comes from the mode and the
    // missing band from the setting.
    viewport.initialized = true;
    viewport.mode = DepthMapViewportMode::staticView;
    viewport.startMs = vs;
    viewport.endMs = ve;
    settings.showVolumeBars = false;
    const DepthMapView still = view();
    EXPECT_FALSE(still.liveNow.has_value());
    EXPECT_EQ(still.volumeBandHeight, 0);
}

TEST_F(ViewTest, ThePriceRangeFitsTheCandlesOfTheWindow) {
    // The window is the last hour and the current price 60000; the cases vary the candles, zoom
    // and offset.
    const auto fit = [](const std::vector<OhlcCandle> &candles, double zoom = 1, double offset = 0) {
        return autoFitPriceRange(candles, now - hour, now, 60000, zoom, offset);
    };
    // Half the height used when the candles give no range: 264 either side of the current price.
    const double fallbackHalf = 60000 * 0.0044;
    // A fitted range gets 5 % of its height added at each end: 59000 to 61000 is 2000 high, so 100
    // each way. Zoom divides the padded half height, 1100 / 2 = 550, and the offset then shifts
    // both ends. The flat candle at 61000 still gives a range around 60000, so the fallback
    // centres on the current price and not on the candle.
    const struct {
        const char *name;
        std::vector<OhlcCandle> candles;
        double zoom, offset, lo, hi;
    } cases[] = {
        {"no candle", {}, 1, 0, 60000 - fallbackHalf, 60000 + fallbackHalf},
        {"one flat candle", {candle(now - 60000, 61000, 61000)}, 1, 0, 60000 - fallbackHalf, 60000 + fallbackHalf},
        {"candles only outside the window",
         {candle(now - 2 * hour, 100, 200), candle(now + 1, 100, 200)},
         1,
         0,
         60000 - fallbackHalf,
         60000 + fallbackHalf},
        {"both ends of the window count",
         {candle(now - 2 * hour, 1, 99999), candle(now - hour, 59000, 60000), candle(now, 59500, 61000)},
         1,
         0,
         59000 - 100,
         61000 + 100},
        {"zoom narrows about the middle", {candle(now - hour, 59000, 61000)}, 2, 0, 60000 - 550, 60000 + 550},
        {"an offset shifts up", {candle(now - hour, 59000, 61000)}, 1, 250, 59000 - 100 + 250, 61000 + 100 + 250},
    };
    for (const auto &c : cases) {
        const auto [lo, hi] = fit(c.candles, c.zoom, c.offset);
        EXPECT_NEAR(lo, c.lo, 1e-6) << c.name;
        EXPECT_NEAR(hi, c.hi, 1e-6) << c.name;
    }
}

TEST_F(ViewTest, VisibleColumnsIncludeBothEnds) {
    // The spacing is uneven on purpose of the checks below: the bounds can fall on a column, a
    // millisecond beside one, or in a gap.
    for (qint64 t : {now - 3000, now - 2000, now - 1500, now - 1000, now})
        probe.addHistoryColumn(HeatmapColumn{t, {HeatmapLevel{60000, 1}}, false});
    const auto times = [&](qint64 start, qint64 end) {
        DepthMapView v;
        v.timeStart = start;
        v.timeEnd = end;
        QList<qint64> out;
        for (const HeatmapColumn &c : visibleColumns(engine.columns(), v))
            out << c.time;
        return out;
    };
    EXPECT_EQ(times(now - 2000, now - 1000), (QList<qint64>{now - 2000, now - 1500, now - 1000}));
    EXPECT_EQ(times(now - 1999, now - 1001), (QList<qint64>{now - 1500}));
    EXPECT_EQ(times(now - 1400, now - 1100), QList<qint64>{});
    EXPECT_EQ(times(now + 1, now + 5000), QList<qint64>{});
    // The window ends one millisecond before the first column, the counterpart of the one above
    // that starts just after the last.
    EXPECT_EQ(times(now - 9000, now - 3001), QList<qint64>{});
    EXPECT_EQ(times(now, now - 3000), QList<qint64>{}) << "an inverted window";
    EXPECT_EQ(times(now - 3000, now).size(), 5);
    // An empty list has no first or last column to search from and must give an empty result as
    // well.
    OrderflowEngineTestProbe{engine}.clearColumns();
    EXPECT_TRUE(times(now - 3000, now).isEmpty());
}

TEST_F(ViewTest, ForwardLevelsAreTheTwentyBestOfEachSideOfASyncedBook) {
    probe.book().seedFromStored({{59999, 1}, {59998, 2}}, {{60001, 3}});
    EXPECT_TRUE(forwardLevels(engine.orderbook()).isEmpty()) << "a seeded book is not synced";

    // 30 bids are more than the limit of 20 and 3 asks are fewer, so the total is 20 + 3 = 23 and
    // a short side is not filled up from the other.
    probe.book().applySnapshot(bookSnapshot(30, 3));
    const QList<ForwardLevel> levels = forwardLevels(engine.orderbook());
    ASSERT_EQ(levels.size(), 23);
    EXPECT_EQ(levels[0].price, 59999.5);
    EXPECT_TRUE(levels[0].isBid);
    // Bids come first and run from the best price downwards, so index 19 is the twentieth bid,
    // 59990. The asks start at index 20 and run upwards.
    EXPECT_EQ(levels[19].price, 60000 - 0.5 * 20);
    EXPECT_EQ(levels[20].price, 60000.5);
    EXPECT_FALSE(levels[20].isBid);
    EXPECT_EQ(levels[22].price, 60001.5);
    EXPECT_EQ(levels[22].quantity, 3);
}

TEST_F(ViewTest, TheLatestTimeLooksAtTradesCandlesAndColumns) {
    EXPECT_EQ(latestMs(engine, now), now) << "nothing: now";
    probe.addHistoryTrade(makeTrade(60000, 1, now + 7000));
    EXPECT_EQ(latestMs(engine, now), now + 7000) << "a trade ahead of the clock";
    // The trade seven seconds ahead is still there, so the result has to be the later of the two
    // and not the first one found.
    probe.addHistoryColumn(HeatmapColumn{now + 9000, {}, false});
    EXPECT_EQ(latestMs(engine, now), now + 9000);

    // With 5-minute candles the end of the current candle, up to 5 minutes ahead.
    BinanceWsService ws;
    // A separate engine without trades or columns in its lists, so the result can come just from
    // the candle or the present.
    OrderflowEngine fiveMinutes(QStringLiteral("ETHUSDT"), ws);
    fiveMinutes.setCandleInterval(std::chrono::minutes(5));
    // The present is 200 s into its five-minute candle. The trade one second earlier falls into
    // the same candle, whose end is 100 s ahead.
    const qint64 candleStart = now - now % 300000;
    OrderflowEngineTestProbe{fiveMinutes}.aggregator().onTrade(
        makeTrade(3000, 1, now - 1000, false, QStringLiteral("ETHUSDT")));
    ASSERT_EQ(fiveMinutes.candles()->size(), 1u);
    EXPECT_EQ(latestMs(fiveMinutes, now), candleStart + 300000);
    EXPECT_GT(latestMs(fiveMinutes, now), now);
}
