// The heat-map's chart and toolbar on the screen over the loopback fake of the exchange: the
// placeholder until the book syncs, the layers per settings as they reach the paint device, the
// drag zones, the zoom and pan gestures, reset and centre, the crosshair, the debug figures, and
// the toolbar's chips, toggles, icon buttons and figures.
#include "core/preferences.h"
#include "features/depth_map/presentation/depth_map_chart.h"
#include "features/depth_map/presentation/depth_map_settings_panel.h"
#include "features/depth_map/presentation/depth_map_slider.h"
#include "features/depth_map/presentation/depth_map_toolbar.h"
#include "features/depth_map/presentation/depth_map_view_compute.h"
#include "features/depth_map/presentation/heatmap_painter.h"
#include "recording_paint_device.h"
#include "screen_fixture.h"
#include "ui/orvanta_theme.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QSlider>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

using namespace depth_map;
using depth_map_testing::DepthMapScreenTest;
using depth_map_testing::storedBook;
using depth_map_testing::tradeFrame;
using testing_support::PaintOp;
using testing_support::pump;
using testing_support::RecordingPaintDevice;
using testing_support::waitUntil;
using DragZone = DepthMapScreen::DragZone;

namespace {

// The books built below put their best levels 0.5 and 0.1 either side of these prices, which gives
// the spreads of 1.00 and 0.20 the toolbar is checked for.
constexpr double btcMid = 60000;
constexpr double ethMid = 3000;

// Delivers the event at once, without a turn of the event loop. `button` is the one that changed
// and `buttons` those held afterwards, so a move passes no button and a release an empty set. The
// modifiers come from the application's state, so a key held through QTest counts.
void sendMouse(QWidget *w, QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent event(type, pos, w->mapToGlobal(pos), button, buttons, QGuiApplication::keyboardModifiers());
    QApplication::sendEvent(w, &event);
}

// A drag from `from` through `steps` equal moves of `step`.
void drag(QWidget *w, QPointF from, QPointF step, int steps) {
    // The press itself moves nothing, and each step then sends exactly one move. Zoom tests rely
    // on that count: 10 steps mean the factor is applied 10 times.
    sendMouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    QPointF at = from;
    for (int i = 0; i < steps; ++i) {
        at += step;
        sendMouse(w, QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
    }
    sendMouse(w, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

// One notch of the wheel; `down` towards the user.
void wheel(QWidget *w, bool down, int times = 1) {
    const QPointF pos(w->width() / 2.0, w->height() / 2.0);
    for (int i = 0; i < times; ++i) {
        // An angle delta of 120 is one notch of a standard wheel. Each notch is an event of its
        // own, so limits are met step by step and not in one large jump.
        QWheelEvent event(pos, w->mapToGlobal(pos), QPoint(), QPoint(0, down ? -120 : 120), Qt::NoButton,
                          QGuiApplication::keyboardModifiers(), Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &event);
    }
}

// Aims at the middle of the control, so the control must be shown and laid out already.
void click(QWidget *w) {
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// Which layer an operation of the chart belongs to, by the painters' colours.
enum ChartLayer { heatmapGround, emptyGround, structure, footprint, trades, candles };

// Returns -1 for colours that belong to no layer listed here, and callers skip those. Alpha is
// ignored except for the last pair of colours, where an opaque one is a candle and a translucent
// one part of the structure. The order of the enum's values is the stacking order and is compared
// as numbers.
int chartLayerOf(const PaintOp &op) {
    const QRgb rgb = op.colour.rgb() & 0xFFFFFF;
    switch (rgb) {
    case 0x00DDFF: // price trail
    case 0xFFCC00: // VWAP
    case 0x00CC88: // HI
    case 0xEE5544: // LO
    case 0xAABBFF: // zones
        return structure;
    case 0x00AA44:
    case 0xDD2222:
    case 0xDD4444:
    case 0x00CC55:
        return footprint;
    case 0x00FF88:
    case 0xFF3B3B:
        return trades;
    case 0x00DD66:
    case 0xFF2233:
        return op.colour.alpha() == 255 ? candles : structure;
    default:
        return -1;
    }
}

// Fixture for tests on a full screen. A test sets up the fake exchange first, then opens the
// screen, either through openLive() or by hand, and after that reaches chart and toolbar through
// the short accessors, which need the opened screen.
class DepthMapChartTest : public DepthMapScreenTest {
protected:
    // Both books synced, two hours of minute candles around each instrument's price and, for BTC,
    // ten minutes of stored columns and a minute of live trades.
    DepthMapScreen &openLive(int candleCount = 120, QSize size = QSize(1600, 900)) {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // All of the fake's answers, meaning candles, stored columns and both books, are laid down
        // before open(), so that the startup requests find them.
        klines["BTCUSDT"] = candleCount;
        klines["ETHUSDT"] = candleCount;
        klineBase["BTCUSDT"] = btcMid;
        klineBase["ETHUSDT"] = ethMid;
        stored->snapshots["BTCUSDT"] = storedBook(6000, now - 500, btcMid);
        stored->delayMs = 5;
        klinesDelayMs = 5;
        PriceLevels bids, asks, ethBids, ethAsks;
        // Twenty levels a side, stepping away from the mid price, so bids and asks never cross.
        // The modulo terms vary the BTC sizes between 1 and 11 for bids and 1 and 13 for asks.
        for (int i = 0; i < 20; ++i) {
            bids.push_back({btcMid - 0.5 * (i + 1), 1 + (i * 7) % 11});
            asks.push_back({btcMid + 0.5 * (i + 1), 1 + (i * 5) % 13});
            ethBids.push_back({ethMid - 0.1 * (i + 1), 10 + i});
            ethAsks.push_back({ethMid + 0.1 * (i + 1), 12 + i});
        }
        btc.diff(bids, asks);
        eth.diff(ethBids, ethAsks);
        bookUp = true;
        DepthMapScreen &s = open();
        s.resize(size);
        // These are EXPECT and not ASSERT because the function returns a reference, and ASSERT
        // works in void functions only. A failed wait is reported but the test runs on.
        EXPECT_TRUE(runStartup());
        // Sync comes before layers: the chart shows its placeholder until the book is synced, so
        // the second wait makes sense after the first.
        EXPECT_TRUE(waitUntil([&] { return s.btcEngine().isSynced() && s.ethEngine().isSynced(); }, 10000));
        EXPECT_TRUE(waitUntil([&] { return s.chart()->showsLayers(); }));
        return s;
    }

    // Trades over the last `spanMs` on the live stream, around `mid` in a wave, mostly buys.
    void sendTrades(const QString &symbol, double mid, int count, qint64 spanMs = 60000) {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        const QString stream = symbol.toLower() + QStringLiteral("@aggTrade");
        // Trades go out oldest first and evenly spaced, the last one step before now: 400 over
        // 600000 ms are 1500 ms apart. The remainder terms vary price and size, with sizes from
        // 0.05 to 0.21, so no trade is empty.
        for (int i = 0; i < count; ++i)
            socket.sendText(tradeFrame(stream, symbol, mid + mid * 0.0002 * std::sin(i / 9.0) + (i % 5) - 2,
                                       0.05 + 0.02 * (i % 9), now - spanMs + qint64(i) * spanMs / count, i % 3 == 0));
    }

    DepthMapChart &chart() { return *screen->chart(); }
    // The cast is unchecked: the toolbar slot has to hold a DepthMapToolbar.
    DepthMapToolbar &toolbar() {
        return *static_cast<DepthMapToolbar *>(screen->frame()->slotWidget(DepthMapSlot::Toolbar));
    }
    DepthMapToolbarControl *control(const char *name) { return toolbar().control(QString::fromLatin1(name)); }

    // Refreshes before painting, so that a setting changed on the line before is already in the
    // recorded layers. It paints straight into the recorder and so needs no turn of the event
    // loop.
    QList<PaintOp> recordChart() {
        screen->refreshNow();
        RecordingPaintDevice device(chart().size());
        QPainter painter(&device);
        chart().paintLayers(painter, QSizeF(chart().size()));
        painter.end();
        return device.ops();
    }
};

} // namespace

TEST(DepthMapChartZones, DragZonesAreDecidedByStrictComparisons) {
    // With 800 x 500 the price strip begins right of x = 736 and the time strip below y = 476. A
    // point exactly on either edge still belongs to the chart, and so does a point inside both
    // strips.
    constexpr double W = 800;
    constexpr double H = 500;
    const struct {
        const char *name;
        QPointF at;
        DragZone zone;
    } cases[] = {
        {"price axis", {W - 10, 5}, DragZone::priceAxis},
        {"time axis", {5, H - 10}, DragZone::timeAxis},
        {"the corner of both strips", {W - 10, H - 10}, DragZone::chart},
        {"the price strip's exact edge", {W - 64, 5}, DragZone::chart},
        {"just inside the price strip", {W - 63.5, 5}, DragZone::priceAxis},
        {"the time strip's exact edge", {5, H - 24}, DragZone::chart},
        {"just inside the time strip", {5, H - 23.5}, DragZone::timeAxis},
        {"the volume band", {300, H - 24 - 20}, DragZone::chart},
        {"the plot", {300, 200}, DragZone::chart},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DepthMapScreen::dragZoneAt(c.at, W, H), c.zone) << c.name;
}

TEST(DepthMapChartFigures, ToolbarFiguresAndBadge) {
    // Zero, NaN and negative figures all give the fallback text, which the caller chooses.
    EXPECT_EQ(DepthMapToolbar::figureText(0, "---"), "---");
    EXPECT_EQ(DepthMapToolbar::figureText(std::nan(""), "---"), "---");
    EXPECT_EQ(DepthMapToolbar::figureText(-0.5, "-"), "-") << "a crossed book";
    // 60000.125 is exact in binary, so this is a true tie: it goes up to .13, where rounding to
    // even would give .12.
    EXPECT_EQ(DepthMapToolbar::figureText(60000.125, "---"), "60000.13");
    EXPECT_EQ(DepthMapToolbar::zoomBadgeText(1), "P:100%");
    EXPECT_EQ(DepthMapToolbar::zoomBadgeText(0.15), "P:15%");
    EXPECT_EQ(DepthMapToolbar::zoomBadgeText(20), "P:2000%");
    EXPECT_EQ(DepthMapToolbar::zoomBadgeText(0.125), "P:13%") << "halves away from zero";
}

TEST_F(DepthMapChartTest, UntilTheBookSyncsOnlyThePlaceholderAndNoGesture) {
    klines["BTCUSDT"] = 60;
    // Stored columns lift the loading cover; the seeded book stays unsynced.
    stored->snapshots["BTCUSDT"] = storedBook(600, QDateTime::currentMSecsSinceEpoch() - 500, 60000);
    // Refusing connections holds the placeholder at its first text. Once they are accepted it
    // moves to the syncing text and stays there, since this test feeds no book, unlike openLive().
    socket.setRefusing(true);
    DepthMapScreen &s = open();
    ASSERT_TRUE(runStartup());
    ASSERT_TRUE(waitUntil([&] { return chart().placeholderText()->text() == "Connecting..."; }));
    socket.setRefusing(false);
    ASSERT_TRUE(waitUntil([&] { return chart().placeholderText()->text() == "Syncing BTCUSDT..."; }, 10000));
    EXPECT_TRUE(chart().placeholder()->isVisible());
    EXPECT_TRUE(chart().placeholder()->findChild<QWidget *>("depth_map_chart_spinner")->isVisible());

    // Both are switched on so that the checks below show the placeholder holding them back, not
    // just that they were off.
    s.setShowDebug(true);
    s.setShowSettings(true);
    const double candleWidth = s.candleWidth();
    const qint64 window = s.viewport().windowSizeMs;
    const qint64 start = s.viewport().startMs;
    // One gesture of each kind, time zoom, pan and price zoom, since each would change a different
    // value of those saved above.
    wheel(&chart(), true, 5);
    drag(&chart(), QPointF(200, 200), QPointF(30, 10), 5);
    drag(&chart(), QPointF(chart().width() - 10, 5), QPointF(0, 10), 5);
    // Gives the event loop time to deliver late reactions before the values are compared.
    pump(30);
    EXPECT_EQ(s.candleWidth(), candleWidth);
    EXPECT_EQ(s.priceZoom(), 1);
    EXPECT_EQ(s.priceOffset(), 0);
    EXPECT_EQ(s.viewport().windowSizeMs, window);
    EXPECT_EQ(s.viewport().startMs, start);
    EXPECT_EQ(s.viewport().mode, DepthMapViewportMode::followLive);
    EXPECT_FALSE(chart().debugOverlay()->isVisible()) << "no overlays";
    EXPECT_FALSE(s.settingsPanel()->isVisible());
    // Records by hand because this checks the chart as it stands, without the refresh that
    // recordChart() forces.
    RecordingPaintDevice device(chart().size());
    QPainter painter(&device);
    chart().paintLayers(painter, QSizeF(chart().size()));
    painter.end();
    EXPECT_TRUE(device.ops().isEmpty()) << "no layers";
    EXPECT_FALSE(s.frame()->loadingCover()->isVisible());
    testing_support::saveScreenshot(&s, "depth_map_chart_syncing");
}

TEST_F(DepthMapChartTest, LiveDefaultShowsEveryLayerAndTheLayersFollowTheSettings) {
    DepthMapScreen &s = openLive();
    sendTrades("BTCUSDT", btcMid, 400, 600000);
    // Two waits, because the trades first have to arrive in the engine over the socket and then
    // reach the chart with a refresh.
    ASSERT_TRUE(waitUntil([&] { return s.btcEngine().trades().size() == 400; }));
    ASSERT_TRUE(waitUntil([&] { return chart().layerTrades().size() == 400; }));
    EXPECT_FALSE(chart().visibleColumns().isEmpty());
    EXPECT_EQ(toolbar().priceValue()->text(), QString::number(s.btcEngine().currentPrice(), 'f', 2));
    EXPECT_EQ(toolbar().spreadValue()->text(), "1.00");
    testing_support::saveScreenshot(&s, "depth_map_chart_live_default");

    // The heat map's own operations, told apart by painting the structure alone on both grounds.
    const auto only = [&](bool heatmap) {
        // The other three layers are off in both runs, so the two counts differ just by what the
        // heat map itself draws.
        DepthMapSettings::Changes ch;
        ch.showHeatmap = heatmap;
        ch.showFootprint = ch.showTrades = ch.showCandles = false;
        // The callback gets the current settings and returns the changed copy. `ch` is captured by
        // value, so it doesn't matter how long the callback is kept.
        s._updateSetting([ch](const DepthMapSettings &old) { return old.copyWith(ch); });
        return recordChart().size();
    };
    // The result is the index of the first operation after the heat map. If the structure took 30
    // operations and the heat map 50, the runs would count 81 and 31, and 81 - 30 = 51 is the
    // ground plus the heat map.
    const qsizetype heatmapOps = only(true) - (only(false) - 1);
    // Makes sure the heat map drew something beyond its ground; otherwise the layer checks below
    // would prove little.
    ASSERT_GT(heatmapOps, 1);

    // The layers, bottom to top, for each combination of the switches.
    const struct {
        const char *name;
        bool heatmap, footprint, tradesOn, candlesOn;
        std::vector<int> layers;
    } cases[] = {
        {"defaults", true, false, true, true, {heatmapGround, structure, trades, candles}},
        {"heat map off, footprint on", false, true, true, true, {emptyGround, structure, footprint, trades, candles}},
        {"only the structure", false, false, false, false, {emptyGround, structure}},
        {"footprint without trades", false, true, false, true, {emptyGround, structure, footprint, candles}},
    };
    for (const auto &c : cases) {
        DepthMapSettings::Changes ch;
        ch.showHeatmap = c.heatmap;
        ch.showFootprint = c.footprint;
        ch.showTrades = c.tradesOn;
        ch.showCandles = c.candlesOn;
        s._updateSetting([ch](const DepthMapSettings &old) { return old.copyWith(ch); });
        const QList<PaintOp> ops = recordChart();
        ASSERT_FALSE(ops.isEmpty()) << c.name;
        std::vector<int> seen;
        const PaintOp &ground = ops.front();
        EXPECT_EQ(ground.rect, QRectF(QPointF(0, 0), QSizeF(chart().size()))) << c.name;
        // The first operation fills the whole chart, and its colour tells which of the two grounds
        // was chosen.
        if (ground.colour == QColor(Qt::black)) {
            seen.push_back(heatmapGround);
        } else if (ground.colour == OrvantaTheme::heatGround) {
            seen.push_back(emptyGround);
        }
        // The heat map's own greens and reds lie under the foreground.
        const qsizetype from = c.heatmap ? heatmapOps : 1;
        for (qsizetype i = from; i < ops.size(); ++i) {
            const int layer = chartLayerOf(ops[i]);
            // Operations in colours not tied to a layer say nothing about the order.
            if (layer < 0)
                continue;
            // Runs of the same layer collapse into one entry. A layer that comes back after a
            // higher one, such as structure after candles, fails the comparison, because its enum
            // value is the smaller.
            if (seen.back() != layer) {
                EXPECT_GT(layer, seen.back()) << c.name << ": layers out of order";
                seen.push_back(layer);
            }
        }
        // The exact comparison also catches a layer that is missing or one drawn although its
        // switch is off.
        EXPECT_EQ(seen, c.layers) << c.name;
    }
    // Every layer on, zoomed in on the last half hour and on the price.
    s._updateSetting([](const DepthMapSettings &old) {
        DepthMapSettings::Changes ch;
        ch.showHeatmap = ch.showFootprint = ch.showTrades = ch.showCandles = true;
        return old.copyWith(ch);
    });
    s.setCandleWidth(60);
    // Setting the candle width alone is followed here by this call, which brings the time window
    // in line with it.
    s._applyZoom();
    // Thirty moves up the price strip multiply the price zoom by 1.03 each, to about 2.4.
    drag(&chart(), QPointF(chart().width() - 10, 5), QPointF(0, -4), 30);
    pump(30);
    testing_support::saveScreenshot(&s, "depth_map_chart_footprint");
}

TEST_F(DepthMapChartTest, TheTradesLayerTakesTradesOfAtLeastTheMinimumInTheirOrder) {
    DepthMapScreen &s = openLive();
    // The probe puts trades straight into the engine's history and not through the socket, so
    // sizes such as 0 can be set exactly.
    OrderflowEngineTestProbe probe{s.btcEngine()};
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // 0.5 and 0.49 lie on and just below the tested minimum, which shows that the limit itself is
    // included.
    const double sizes[] = {0, 0.2, 0.5, 0.49, 3, 0};
    for (int i = 0; i < 6; ++i)
        probe.addHistoryTrade(depth_map_testing::makeTrade(btcMid + i, sizes[i], now - 6000 + i * 1000));
    const struct {
        double minimum;
        std::vector<double> kept;
    } cases[] = {{0, {0, 0.2, 0.5, 0.49, 3, 0}}, {0.5, {0.5, 3}}, {5, {}}};
    for (const auto &c : cases) {
        s._updateSetting([m = c.minimum](const DepthMapSettings &old) {
            DepthMapSettings::Changes ch;
            ch.minTradeSize = m;
            return old.copyWith(ch);
        });
        // The layer's list is built on refresh, so without this it would still reflect the
        // previous minimum.
        s.refreshNow();
        std::vector<double> got;
        for (const AggTrade &t : chart().layerTrades())
            got.push_back(t.quantity);
        EXPECT_EQ(got, c.kept) << "minimum " << c.minimum;
    }
}

TEST_F(DepthMapChartTest, PriceAxisDragsAndAltWheelZoomOnlyThePrice) {
    DepthMapScreen &s = openLive();
    const QPointF onPriceAxis(chart().width() - 10, 5);
    // These two are read again after each reset below, since a reset sets them anew.
    qint64 window = s.viewport().windowSizeMs;
    double candleWidth = s.candleWidth();

    drag(&chart(), onPriceAxis, QPointF(0, 4), 10);
    // Each move counts as one step, whatever its length: ten moves of 4 px down give 0.97 ten
    // times, about 0.737.
    EXPECT_NEAR(s.priceZoom(), std::pow(0.97, 10), 1e-12);
    EXPECT_NEAR(s.priceZoom(), 0.737, 0.001);
    EXPECT_EQ(s.dragZone(), DragZone::none) << "between drags";
    // The zone holds for the whole drag, even once the pointer leaves the strip.
    s._onPanStart(onPriceAxis, chart().width(), chart().height());
    s._onPanEnd();
    // The first move already carries the pointer 70 px from the right edge, outside the 64 px
    // strip. The zoom goes on because the zone is fixed at the press.
    drag(&chart(), onPriceAxis, QPointF(-60, -3), 10);
    EXPECT_NEAR(s.priceZoom(), std::pow(0.97, 10) * std::pow(1.03, 10), 1e-12);
    // A move without any vertical part counts as not going down, so it takes the 1.03 factor.
    drag(&chart(), onPriceAxis, QPointF(5, 0), 1);
    EXPECT_NEAR(s.priceZoom(), std::pow(0.97, 10) * std::pow(1.03, 11), 1e-12) << "sideways zooms in";
    EXPECT_EQ(s.viewport().windowSizeMs, window);
    EXPECT_EQ(s.candleWidth(), candleWidth);
    s._resetView();
    window = s.viewport().windowSizeMs;
    candleWidth = s.candleWidth();
    drag(&chart(), onPriceAxis, QPointF(0, -4), 10);
    EXPECT_NEAR(s.priceZoom(), 1.344, 0.001);
    ASSERT_TRUE(waitUntil([&] { return toolbar().zoomBadge()->text() == "P:134%"; }));
    drag(&chart(), onPriceAxis, QPointF(0, -4), 200);
    // From 1.344, 200 more steps would give a zoom in the hundreds, so this lands exactly on the
    // upper bound.
    EXPECT_EQ(s.priceZoom(), 20);
    ASSERT_TRUE(waitUntil([&] { return toolbar().zoomBadge()->text() == "P:2000%"; }));
    EXPECT_EQ(s.viewport().windowSizeMs, window);
    EXPECT_EQ(s.candleWidth(), candleWidth);

    // Alt from the keyboard's state now, while following live.
    s._resetView();
    window = s.viewport().windowSizeMs;
    candleWidth = s.candleWidth();
    QTest::keyPress(&chart(), Qt::Key_Alt, Qt::AltModifier);
    // The wheel handling depends on the held key, so a key press that didn't register should stop
    // the test here.
    ASSERT_TRUE(QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier);
    wheel(&chart(), true, 3);
    EXPECT_NEAR(s.priceZoom(), std::pow(1.06, 3), 1e-12);
    // A hundred notches the other way run well past the lower bound of 0.15, where the zoom stays.
    wheel(&chart(), false, 100);
    EXPECT_EQ(s.priceZoom(), 0.15);
    // The key has to be released, or the events that follow would still carry Alt.
    QTest::keyRelease(&chart(), Qt::Key_Alt, Qt::NoModifier);
    ASSERT_TRUE(waitUntil([&] { return toolbar().zoomBadge()->text() == "P:15%"; }));
    EXPECT_EQ(s.viewport().windowSizeMs, window);
    EXPECT_EQ(s.candleWidth(), candleWidth);
    EXPECT_EQ(s.viewport().mode, DepthMapViewportMode::followLive);
}

TEST_F(DepthMapChartTest, TheWheelAndTheTimeAxisZoomTimeWithinTheirBounds) {
    DepthMapScreen &s = openLive(240);
    const double wide = s.chartWidth();
    // The data limit checked below needs a wide chart: 240 candles of 1.5 px fill 360 px, far less
    // than this.
    ASSERT_GT(wide, 1000);
    const auto candles = s.btcEngine().candles();
    const qint64 nowMs = QDateTime::currentMSecsSinceEpoch();

    // Down: a longer span, one factor per event, until the data or the bound stops it.
    wheel(&chart(), true);
    EXPECT_NEAR(s.candleWidth(), 8 * 0.9, 1e-12);
    const qint64 right = s.viewport().endMs;
    // The window follows from the candle width, not the other way round, so both must agree after
    // one notch.
    EXPECT_EQ(s.viewport().windowSizeMs, view_compute::windowMsFromCandleWidth(wide, 8 * 0.9, 60000));
    EXPECT_EQ(s.viewport().startMs, right - s.viewport().windowSizeMs) << "the right edge stays";
    wheel(&chart(), true, 100);
    const double dataMinimum = view_compute::candleWidthClampedToData(1.5, wide, 60000, *candles, nowMs);
    EXPECT_GT(dataMinimum, 1.5) << "four hours do not fill the wide chart at 1.5 px";
    // The limit depends on the current time, and `nowMs` was read before the wheel events, hence
    // the tolerance.
    EXPECT_NEAR(s.candleWidth(), dataMinimum, 0.05);
    // At 200 px the 240 candles overfill the chart even at 1.5 px each, so the data no longer
    // limits the zoom and the fixed bound does.
    s.setChartWidth(200); // a narrow chart: the bound stops it
    s._resetView();
    wheel(&chart(), true, 100);
    EXPECT_EQ(s.candleWidth(), 1.5);
    // Puts the real width back, the chart's less the 64 px price strip, before the remaining
    // zooms.
    s.setChartWidth(chart().width() - 64);

    // Up narrows to 60 px a candle; a time-axis drag to the right widens the candles too.
    s._resetView();
    wheel(&chart(), false, 100);
    EXPECT_EQ(s.candleWidth(), 60);
    s._resetView();
    drag(&chart(), QPointF(5, chart().height() - 10), QPointF(10, 0), 5);
    EXPECT_NEAR(s.candleWidth(), 8 * std::pow(1.03, 5), 1e-9);
    drag(&chart(), QPointF(5, chart().height() - 10), QPointF(-10, -50), 5);
    // The horizontal direction alone decides: leftward moves narrow the candles, although the
    // pointer climbs 50 px a step and leaves the time strip. The result isn't 8 again, since 1.03
    // * 0.97 is slightly below 1.
    EXPECT_NEAR(s.candleWidth(), 8 * std::pow(1.03, 5) * std::pow(0.97, 5), 1e-9);
    EXPECT_EQ(s.priceZoom(), 1);

    // No time zoom before the viewport is initialized.
    s._resetView();
    // Clearing the flag by hand on an otherwise live screen shows that the flag alone stops the
    // time zoom.
    s.viewport().initialized = false;
    const qint64 window = s.viewport().windowSizeMs;
    wheel(&chart(), true, 3);
    drag(&chart(), QPointF(5, chart().height() - 10), QPointF(10, 0), 3);
    EXPECT_EQ(s.candleWidth(), 8);
    EXPECT_EQ(s.viewport().windowSizeMs, window);
}

TEST_F(DepthMapChartTest, DraggingPansIntoThePastAndADoubleClickReturnsToLive) {
    DepthMapScreen &s = openLive(240);
    const double p = s.btcEngine().currentPrice();
    ASSERT_GT(p, 0);
    // Zoomed in on time so that the heat map's ten minutes fill the view, then dragged back.
    s.setCandleWidth(60);
    s._applyZoom();
    // Start and span are read before the drag, because the expected shift is measured against the
    // view as it was.
    const qint64 start = s.viewport().startMs;
    const qint64 span = s.viewport().totalSpanMs(0.2);
    drag(&chart(), QPointF(400, 300), QPointF(12, 1), 10);
    EXPECT_EQ(s.viewport().mode, DepthMapViewportMode::staticView);
    // Ten moves of 12 px are 120 px, turned into time by the span over the chart's width. The 10
    // ms margin leaves room for times kept as whole milliseconds in each of the ten moves.
    EXPECT_NEAR(double(start - s.viewport().startMs), 120.0 / s.chartWidth() * double(span), 10.0);
    // At a price of 60000 this is 10 / 300 * 240 * 2 = 16: the 10 px moved down as a share of 300
    // px, times a range of 0.4 % of the price either way.
    EXPECT_NEAR(s.priceOffset(), 10.0 / 300 * (p * 0.004) * 2, 1e-6) << "down raises the range";
    ASSERT_TRUE(waitUntil([&] { return !s.currentView().liveNow.has_value(); }));
    testing_support::saveScreenshot(&s, "depth_map_chart_zoomed_past");

    // Centre: only the offset.
    const double zoom = s.priceZoom();
    const qint64 pastStart = s.viewport().startMs;
    // The button must leave the past view alone, so zoom, start and mode are compared with their
    // values from just before.
    click(control("depth_map_icon_gps_fixed"));
    EXPECT_EQ(s.priceOffset(), 0);
    EXPECT_EQ(s.priceZoom(), zoom);
    EXPECT_EQ(s.viewport().startMs, pastStart);
    EXPECT_EQ(s.viewport().mode, DepthMapViewportMode::staticView);

    // A double click: 1 / 0 / 8 and live with the window that width gives, without panning first.
    drag(&chart(), QPointF(chart().width() - 10, 5), QPointF(0, 5), 3);
    s.setShowSettings(false);
    QTest::mouseDClick(&chart(), Qt::LeftButton, {}, QPoint(400, 300));
    EXPECT_EQ(s.priceZoom(), 1);
    EXPECT_EQ(s.priceOffset(), 0);
    EXPECT_EQ(s.candleWidth(), 8);
    EXPECT_EQ(s.viewport().mode, DepthMapViewportMode::followLive);
    EXPECT_EQ(s.viewport().windowSizeMs, view_compute::windowMsFromCandleWidth(s.chartWidth(), 8, 60000));
}

TEST_F(DepthMapChartTest, APricePanAtPriceZeroMovesOnlyTime) {
    klines["BTCUSDT"] = 240; // candles but no book and no trade: the price is unknown
    DepthMapScreen &s = open();
    ASSERT_TRUE(runStartup());
    ASSERT_EQ(s.btcEngine().currentPrice(), 0);
    // Nothing known yet: the toolbar's fall-backs.
    ASSERT_TRUE(waitUntil([&] { return toolbar().priceValue()->text() == "---"; }));
    EXPECT_EQ(toolbar().spreadValue()->text(), "-");
    const qint64 start = s.viewport().startMs;
    // The handlers are called directly with fixed sizes. 936 is the width of 1000 less the 64 px
    // price strip.
    s._onPanStart(QPointF(300, 200), 1000, 600);
    s._onPanUpdate(QPointF(40, 80), 936);
    s._onPanEnd();
    // The offset scales with the price, so at price 0 the vertical 80 px come to nothing, while
    // the horizontal 40 px still move the window back.
    EXPECT_EQ(s.priceOffset(), 0);
    EXPECT_LT(s.viewport().startMs, start);
    EXPECT_EQ(s.viewport().mode, DepthMapViewportMode::staticView);
    // A reset goes live again since there are candles.
    s._resetView();
    EXPECT_EQ(s.viewport().mode, DepthMapViewportMode::followLive);
}

TEST_F(DepthMapChartTest, TheCrosshairFollowsThePointerWhileItIsOn) {
    DepthMapScreen &s = openLive();
    // A move with no button held is a hover and must not start a pan.
    sendMouse(&chart(), QEvent::MouseMove, QPointF(300, 200), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(s.hoverPos(), QPointF(300, 200));
    ASSERT_TRUE(waitUntil([&] { return s.currentView().crosshair == QPointF(300, 200); }));
    // Leaving the chart clears the position altogether, in contrast to switching the crosshair
    // off, which keeps it.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&chart(), &leave);
    EXPECT_FALSE(s.hoverPos().has_value());

    sendMouse(&chart(), QEvent::MouseMove, QPointF(120, 80), Qt::NoButton, Qt::NoButton);
    click(control("depth_map_icon_center_focus_weak"));
    EXPECT_FALSE(s.settings().crosshairEnabled);
    ASSERT_TRUE(waitUntil([&] { return !control("depth_map_icon_center_focus_weak")->isActive(); }));
    sendMouse(&chart(), QEvent::MouseMove, QPointF(500, 90), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(s.hoverPos(), QPointF(120, 80)) << "off keeps the stored position and stops updates";
}

TEST_F(DepthMapChartTest, APointerMoveDrawsTheCrosshairOverTheKeptFrame) {
    DepthMapScreen &s = openLive();
    sendTrades("BTCUSDT", btcMid, 200, 600000);
    ASSERT_TRUE(waitUntil([&] { return chart().layerTrades().size() == 200; }));
    const auto layers = [&] {
        // The image starts with undefined pixels, which is fine because the ground painted first
        // covers the whole chart.
        QImage image(chart().size(), QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        chart().paintLayers(painter, QSizeF(chart().size()));
        return image;
    };
    // grab() paints the widget at once through its normal paint path, the one that can reuse the
    // kept frame. Converting to the format used above lets the two images be compared directly.
    const auto shown = [&] { return chart().grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied); };
    // No turn of the loop between the steps, so that no beat refreshes the chart in between.
    const QImage first = shown();
    // Read after the first grab, when a frame has been painted and can be kept.
    const int painted = chart().framePaintCount();
    const int refreshes = s.refreshCount();
    sendMouse(&chart(), QEvent::MouseMove, QPointF(400, 250), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(s.currentView().crosshair, QPointF(400, 250)) << "at once, not at the next refresh";
    // A second move is needed to show that the crosshair's first place is restored and not left
    // behind in the picture.
    sendMouse(&chart(), QEvent::MouseMove, QPointF(700, 300), Qt::NoButton, Qt::NoButton);
    const QImage moved = shown();
    EXPECT_EQ(chart().framePaintCount(), painted) << "the layers under the crosshair are not painted again";
    EXPECT_EQ(s.refreshCount(), refreshes) << "nothing else of the screen is refreshed";
    EXPECT_NE(moved, first);
    EXPECT_EQ(moved, layers()) << "the same picture as a whole repaint, without the crosshair's last place";
    // Data: the next refresh paints the frame again.
    s.refreshNow();
    EXPECT_EQ(shown(), layers());
    // One more frame for the refreshed data. The direct paints made by layers() don't raise this
    // count.
    EXPECT_EQ(chart().framePaintCount(), painted + 1);
}

TEST(DepthMapChartCrosshair, ItsAreaCoversItsLinesAndLabels) {
    // Every pixel the crosshair draws lies in the area a move repaints, wherever the pointer is.
    const QSize size(1200, 700);
    DepthMapView view;
    view.priceMin = 99000.5;
    view.priceMax = 100999.5;
    view.timeStart = 1765000000000;
    view.timeEnd = view.timeStart + 3600000;
    // With the band of 40 px and the time strip of 24 px, the plot ends at y = 636; the price
    // strip ends it at x = 1136. The positions below include that exact corner and points close to
    // the edges, where labels have the least room.
    view.volumeBandHeight = 40;
    for (const QPointF at : {QPointF(600, 300), QPointF(3, 2), QPointF(1130, 630), QPointF(1135.5, 0.5),
                             QPointF(10, 635), QPointF(1136, 636)}) {
        view.crosshair = at;
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        // On a transparent ground a pixel with any alpha at all was drawn by the crosshair,
        // antialiased edges included.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        HeatmapPainter::paintCrosshair(painter, QSizeF(size), view, true);
        painter.end();
        const QRegion area = DepthMapChart::crosshairArea(at, size);
        int drawn = 0;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                if (qAlpha(image.pixel(x, y)) != 0) {
                    ++drawn;
                    ASSERT_TRUE(area.contains(QPoint(x, y))) << at.x() << "," << at.y() << ": " << x << "," << y;
                }
        // Without this a crosshair that drew nothing would pass the containment check.
        EXPECT_GT(drawn, 0) << at.x() << "," << at.y();
    }
    // No pointer position means there is nothing to repaint.
    EXPECT_TRUE(DepthMapChart::crosshairArea(std::nullopt, size).isEmpty());
}

TEST_F(DepthMapChartTest, TheDebugOverlayShowsElevenLinesAndLetsThePointerThrough) {
    DepthMapScreen &s = openLive();
    click(control("depth_map_icon_bug_report"));
    ASSERT_TRUE(waitUntil([&] { return chart().debugOverlay()->isVisible(); }));
    EXPECT_TRUE(control("depth_map_icon_bug_report")->isActive());
    QLabel *overlay = chart().debugOverlay();
    s.refreshNow(); // the figures and the engine read in the same turn
    const QStringList lines = overlay->text().split('\n');
    // An ASSERT, because the lines are read by index below.
    ASSERT_EQ(lines.size(), 11) << overlay->text().toStdString();
    const DepthMapView &v = s.currentView();
    EXPECT_EQ(lines[0], QStringLiteral("Price: %1 \u2013 %2").arg(v.priceMin, 0, 'f', 2).arg(v.priceMax, 0, 'f', 2));
    EXPECT_EQ(lines[2],
              QStringLiteral("Window: %1ms (%2s)").arg(v.windowMs()).arg(double(v.windowMs()) / 1000, 0, 'f', 1));
    EXPECT_EQ(lines[3], "PZoom: 1.00  (time span fixed)");
    // At the default view the zoom is 1 and the offset 0, so these lines can be compared as fixed
    // text. Lines with changing figures are checked by their beginning only.
    EXPECT_EQ(lines[4], "Viewport: mode=followLive init=true");
    EXPECT_TRUE(lines[5].startsWith("  start=")) << lines[5].toStdString();
    EXPECT_EQ(lines[6], "Offset: P=0.00");
    EXPECT_EQ(
        lines[7],
        QStringLiteral("VisCols: %1 / %2").arg(chart().visibleColumns().size()).arg(s.btcEngine().columns().size()));
    EXPECT_TRUE(lines[8].startsWith("Real: ")) << lines[8].toStdString();
    EXPECT_TRUE(lines[9].startsWith("Trades: ")) << lines[9].toStdString();
    EXPECT_TRUE(lines[10].startsWith("Recording: ")) << lines[10].toStdString();
    EXPECT_EQ(overlay->pos(), QPoint(4, 4));
    EXPECT_EQ(overlay->font().family(), "DejaVu Sans Mono");
    EXPECT_EQ(overlay->font().pixelSize(), 8);
    EXPECT_TRUE(overlay->testAttribute(Qt::WA_TransparentForMouseEvents));
    // childAt() passes over widgets that are transparent for the mouse, so null here means that
    // events at the label's place go to the chart itself.
    EXPECT_EQ(chart().childAt(overlay->geometry().center()), nullptr) << "the chart takes the pointer";
    testing_support::saveScreenshot(&s, "depth_map_chart_debug_overlay");
    click(control("depth_map_icon_bug_report"));
    ASSERT_TRUE(waitUntil([&] { return !chart().debugOverlay()->isVisible(); }));
}

TEST_F(DepthMapChartTest, EachToggleFlipsItsSettingAndIsSaved) {
    DepthMapScreen &s = openLive();
    // Left to right: the ten layer toggles, then the three panel toggles; every control has a hand cursor.
    QList<DepthMapToolbarControl *> controls = toolbar().findChildren<DepthMapToolbarControl *>();
    // findChildren() follows the widget tree and not the screen, so the controls are sorted by x
    // before the labels are read from left to right.
    std::sort(controls.begin(), controls.end(), [](auto *a, auto *b) { return a->x() < b->x(); });
    QStringList toggles;
    for (DepthMapToolbarControl *c : controls) {
        EXPECT_EQ(c->cursor().shape(), Qt::PointingHandCursor) << c->objectName().toStdString();
        if (c->kind() == DepthMapToolbarControl::Kind::toggle)
            toggles << c->text();
    }
    EXPECT_EQ(toggles.join(' '), "HM BBO CD TR VB FP DOM CVD VP LW TRD CVG AI");
    // The 13 are the toggles listed just above; the other terms are the remaining groups of
    // controls.
    EXPECT_EQ(controls.size(), 2 + 3 + 13 + 5);
    for (const DepthMapToolbar::ToggleSpec &spec : DepthMapToolbar::toggleSpecs()) {
        DepthMapToolbarControl *toggle = control(QStringLiteral("depth_map_toggle_%1").arg(spec.label).toLatin1());
        ASSERT_NE(toggle, nullptr) << spec.label;
        // `field` is a pointer to a member of the settings, so one loop can read and check each
        // toggle's own flag. The value is taken before the click, since it is what the flip is
        // measured against.
        const bool before = s.settings().*spec.field;
        // Lit while on the screen: the gauge's toggle is dark once the delta strip it stands in is off.
        const bool shown = spec.field == &DepthMapSettings::showCvdGauge ? before && s.settings().showCvd : before;
        ASSERT_TRUE(waitUntil([&] { return toggle->isActive() == shown; })) << spec.label;
        click(toggle);
        EXPECT_EQ(s.settings().*spec.field, !before) << spec.label;
        ASSERT_TRUE(waitUntil([&] { return toggle->isActive() == !before; })) << spec.label;
    }
    // Saving is delayed, so the pending save is forced out before the settings are loaded back.
    s.flushPendingSave();
    const DepthMapSettings saved = DepthMapSettings::loadNow();
    for (const DepthMapToolbar::ToggleSpec &spec : DepthMapToolbar::toggleSpecs())
        EXPECT_EQ(saved.*spec.field, s.settings().*spec.field) << spec.label;
    // The panels follow: the book ladder and the profile were on, the trading panel off.
    pump(30);
    EXPECT_FALSE(s.frame()->slotBox(DepthMapSlot::Dom)->isVisible());
    EXPECT_FALSE(s.frame()->slotBox(DepthMapSlot::VolumeProfile)->isVisible());
    EXPECT_TRUE(s.frame()->slotBox(DepthMapSlot::TradingPanel)->isVisible());
}

TEST_F(DepthMapChartTest, VolumeBarsOffMakeThePlotTallerByTheirHeight) {
    DepthMapScreen &s = openLive();
    // The height of the forward area's ground stands for the plot's height. When no such fill is
    // found, -1 makes the comparison fail.
    const auto forwardGroundHeight = [&] {
        for (const PaintOp &op : recordChart())
            if (op.kind == PaintOp::Kind::Fill && op.colour == OrvantaTheme::heatForwardGround)
                return op.rect.height();
        return -1.0;
    };
    const double on = forwardGroundHeight();
    // The chart's height less the 24 px time strip and the volume bars. Switching the bars off
    // gives their height back to the plot.
    EXPECT_DOUBLE_EQ(on, chart().height() - 24 - s.settings().volumeBarHeight);
    click(control("depth_map_toggle_VB"));
    EXPECT_DOUBLE_EQ(forwardGroundHeight(), on + s.settings().volumeBarHeight);
}

TEST_F(DepthMapChartTest, TimeframesAndInstrumentsFromTheToolbar) {
    DepthMapScreen &s = openLive();
    // With no timeframe saved yet, the key's later appearance shows that the click on the already
    // selected chip saved it.
    ASSERT_FALSE(Preferences::instance().contains("bm_tf"));
    // The chip already selected still saves and goes live.
    drag(&chart(), QPointF(400, 300), QPointF(40, 0), 5);
    ASSERT_EQ(s.viewport().mode, DepthMapViewportMode::staticView);
    click(control("depth_map_chip_1m"));
    EXPECT_EQ(s.viewport().mode, DepthMapViewportMode::followLive);
    ASSERT_TRUE(waitUntil([&] { return Preferences::instance().contains("bm_tf"); }));
    EXPECT_EQ(s.btcEngine().candleIntervalMs(), 60000);

    click(control("depth_map_chip_5m"));
    EXPECT_EQ(s.settings().timeframeIndex, 2);
    EXPECT_EQ(s.btcEngine().candleIntervalMs(), 300000);
    EXPECT_EQ(s.ethEngine().candleIntervalMs(), 300000);
    // 120 minutes make 24 groups of five, or 25 when the first and the last are cut by the
    // five-minute boundaries.
    EXPECT_LE(s.btcEngine().candles()->size(), 25u) << "two hours of minutes rebuilt into fives";
    ASSERT_TRUE(waitUntil([&] { return control("depth_map_chip_5m")->isActive(); }));
    EXPECT_FALSE(control("depth_map_chip_1m")->isActive());
    click(control("depth_map_chip_1m"));

    // ETH: the figures and layers switch at once, the window keeps its width and follows ETH.
    const qint64 window = s.viewport().windowSizeMs;
    sendTrades("ETHUSDT", ethMid, 40);
    ASSERT_TRUE(waitUntil([&] { return s.ethEngine().trades().size() == 40; }));
    EXPECT_EQ(chart().syntheticFade(), 0) << "stored columns: no synthetic ones";
    click(control("depth_map_chip_ETH"));
    EXPECT_EQ(s.symbol(), DepthMapScreen::ethSymbol);
    // ETH had nothing stored: its synthetic columns fade over the first minute after the sync.
    ASSERT_TRUE(s.ethEngine().hasSynthetic());
    s.refreshNow();
    // Above a half, since the sync was moments ago; it has to be read from a fresh refresh,
    // because the symbol has just changed.
    EXPECT_GT(chart().syntheticFade(), 0.5);
    EXPECT_LE(chart().syntheticFade(), 1.0);
    ASSERT_TRUE(waitUntil([&] { return chart().layerTrades().size() == 40; }));
    EXPECT_EQ(toolbar().priceValue()->text(), QString::number(s.ethEngine().currentPrice(), 'f', 2));
    EXPECT_EQ(toolbar().spreadValue()->text(), "0.20");
    EXPECT_TRUE(control("depth_map_chip_ETH")->isActive());
    EXPECT_FALSE(control("depth_map_chip_BTC")->isActive());
    EXPECT_EQ(s.viewport().windowSizeMs, window);
    EXPECT_EQ(s.viewport().mode, DepthMapViewportMode::followLive);
    // Waiting for the right edge to pass a moment ahead of now shows that the window keeps moving
    // with the clock. The check after it shows that it moves as a whole, at the same width.
    const qint64 later = QDateTime::currentMSecsSinceEpoch() + 150;
    ASSERT_TRUE(waitUntil([&] { return s.viewport().endMs >= later; }));
    EXPECT_EQ(s.viewport().endMs - s.viewport().startMs, window);
    testing_support::saveScreenshot(&s, "depth_map_chart_eth");

    // The instrument is not a setting.
    s.flushPendingSave();
    EXPECT_EQ(DepthMapSettings::loadNow(), s.settings());
}

TEST_F(DepthMapChartTest, TheTuneButtonOpensTheSettingsOverTheChartAndItsSlidersActAtOnce) {
    DepthMapScreen &s = openLive();
    click(control("depth_map_icon_tune"));
    ASSERT_TRUE(waitUntil([&] { return s.settingsPanel()->isVisible(); }));
    EXPECT_TRUE(control("depth_map_icon_tune")->isActive());
    const QWidget *box = s.frame()->slotBox(DepthMapSlot::Chart);
    // QRect's right edge is left + width - 1, so the extra 1 goes with a gap of exactly 4 px to
    // the box's right side.
    EXPECT_EQ(s.settingsPanel()->geometry().topRight(), QPoint(box->width() - 1 - 4, 4));
    DepthMapSlider *fwd = s.settingsPanel()->slider("Fwd space");
    ASSERT_NE(fwd, nullptr);
    // Moves the inner QSlider to its end, which raises the same change signal as a user's drag.
    // The setting must follow at once, with 0.3 as the greatest ratio.
    fwd->slider()->setValue(fwd->slider()->maximum());
    EXPECT_DOUBLE_EQ(s.settings().forwardSpaceRatio, 0.3);
    // The setting has changed already, but the view is checked after a refresh, which takes the
    // new ratio over.
    s.refreshNow();
    EXPECT_DOUBLE_EQ(s.currentView().forwardRatio, 0.3);
    testing_support::saveScreenshot(&s, "depth_map_chart_settings_panel");
    click(control("depth_map_icon_tune"));
    ASSERT_TRUE(waitUntil([&] { return !s.settingsPanel()->isVisible(); }));
}
