/*
 * Drives a chart widget by direct gesture calls, sent Qt events and replaced inputs, then compares
 * the viewport, the price and time ranges, the callback count and grabbed pixels with worked-out
 * values. The fixture holds a window, a chart inside it and a counter that the chart's auto-scroll
 * callback raises. A widget test calls open() before it touches the chart, since the pointer is
 * null until then; drag(), span() and inputs() then move it, measure it and feed it. Steps inside
 * a test build on the state left by the steps before them, so their order matters.
 */
#include "widgets/trading_sandbox/chart_geometry.h"
#include "widgets/trading_sandbox/mt5_candlestick_chart_v2.h"

#include "chart_fixtures.h"
#include "test_support.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>

using namespace trading_sandbox;
using namespace chart_fixtures;
using Chart = MT5CandlestickChartV2;
using Zone = MT5CandlestickChartV2::ChartZone;

namespace {

// A 1000 x 600 chart box inside a larger window: zones and pan scale go by the box.
class ChartTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        // The window has to hold the box that open() places: the box reaches x 1200 and y 750,
        // inside 1400 x 900.
        window->resize(1400, 900);
        window->setStyleSheet(QStringLiteral("background: #101010;"));
    }

    // The chart is a child of `window`, which deletes it, so `chart` stays a plain pointer. The
    // window is shown because isVisible() on the go-to-newest button can be true only when its
    // ancestors are shown too.
    Chart *open(QList<Candle> candles, QList<Position> positions = {}, std::optional<double> price = {}) {
        chart = new Chart(inputs(std::move(candles), std::move(positions), price), window.get());
        chart->setGeometry(200, 150, 1000, 600);
        window->show();
        return chart;
    }

    // Tests pass a fresh set to setInputs() to stand for new data. Symbol and timeframe are fixed
    // here, so a test that wants another one changes the field on the returned value.
    Chart::Inputs inputs(QList<Candle> candles, QList<Position> positions = {}, std::optional<double> price = {}) {
        return {std::move(candles),
                QStringLiteral("EURUSD"),
                Timeframe::m5,
                QStringLiteral("Euro / US Dollar"),
                [this] { ++autoScrollCalls; },
                price,
                std::move(positions)};
    }

    // One steady drag step from `from` to `to`, in box coordinates.
    void drag(QPointF from, std::initializer_list<QPointF> steps) {
        // The steps are points in the box, not offsets from `from`. A scale of 1 leaves the
        // position as the only thing that changes, so this is a drag and not a pinch.
        chart->scaleStart(from);
        for (const QPointF &step : steps)
            chart->scaleUpdate(step, 1);
        chart->scaleEnd();
    }

    // Call it on a chart that has received candles, as it reads through chartState().
    double span() const { return chart->chartState()->yDomainMax - chart->chartState()->yDomainMin; }

    std::unique_ptr<QWidget> window;
    Chart *chart = nullptr;
    // Rises by one when a gesture switches auto-scroll off; the tests below check that switching
    // it on leaves the count alone.
    int autoScrollCalls = 0;
};

// Left of the price strip and above the time axis, so a gesture begun here pans.
const QPointF plot(500, 200);
const QPointF timeAxis(500, 550); // 530..570 on a 600-high box

TEST(ChartZones, ByTheChartBoxOwnSize) {
    // The price strip is the right 90 px, so it begins at 910 with that edge included. It wins
    // over the time axis where they cross, as at (910, 550). The time band includes both its ends,
    // 530 and 570.
    const QSizeF box(1000, 600);
    const std::pair<QPointF, Zone> cases[] = {
        {{910, 300}, Zone::priceAxisArea}, {{909.5, 300}, Zone::candlesArea}, {{910, 550}, Zone::priceAxisArea},
        {{500, 530}, Zone::timeAxisArea},  {{500, 570}, Zone::timeAxisArea},  {{500, 529}, Zone::candlesArea},
        {{500, 571}, Zone::candlesArea},   {{0, 0}, Zone::candlesArea},
    };
    for (const auto &[point, zone] : cases)
        EXPECT_EQ(Chart::chartZone(point, box), zone) << point.x() << "," << point.y();
}

TEST(ChartLevels, AllAndNearLevelsOfTheSymbolOnly) {
    // Position 2 has another symbol and position 4 differs only in case; neither adds a level, so
    // the symbol match is exact.
    const QList<Position> positions = {position("1", "EURUSD", "BUY", 0.1, 1.100, 1.05, 1.101),
                                       position("2", "GBPUSD", "BUY", 0.1, 1.100, 1.099, 1.101),
                                       position("3", "EURUSD", "SELL", 0.1, 1.300, 1.100, {}),
                                       position("4", "eurusd", "SELL", 0.1, 1.100)};
    // A position gives its entry, stop-loss and take-profit in that order, with absent ones left
    // out. 1.100 stands twice, as the entry of position 1 and the stop-loss of position 3: repeats
    // are kept.
    EXPECT_EQ(Chart::allLevels(positions, "EURUSD"), (QList<double>{1.100, 1.05, 1.101, 1.300, 1.100}));
    // Window 1.099 - 0.0001 .. 1.101 + 0.0001: the far entry and the far stop-loss drop out.
    EXPECT_EQ(Chart::nearLevels(positions, "EURUSD", 1.099, 1.101), (QList<double>{1.100, 1.101}));
    EXPECT_TRUE(Chart::nearLevels({}, "EURUSD", 1.0, 1.1).isEmpty());
}

// The opening range and the later one come from different bars: all 500 when the chart
// initialises, then only the visible 50 once an update arrives.
TEST_F(ChartTest, OpensOnTheNewestFiftyBarsFittedToTheWholeHistory) {
    const QList<Candle> bars = eurusdWave(500);
    open(bars);
    ASSERT_TRUE(chart->isInitialized());
    // Newest bar at the right edge, 50 bars on screen, auto-scroll on. The leftmost bar is 499 -
    // 50 + 1 = 450.
    EXPECT_EQ(*chart->viewport(), (LogicalViewport{499, 50, true}));
    EXPECT_EQ(chart->visibleCandles().size(), 50u);
    EXPECT_EQ(chart->visibleCandles().front(), bars.at(450));
    const auto whole = ChartInteractionState::calculateYDomainFromCandles(bars, "EURUSD");
    EXPECT_DOUBLE_EQ(chart->chartState()->yDomainMin, whole.first);
    EXPECT_DOUBLE_EQ(chart->chartState()->yDomainMax, whole.second);
    EXPECT_FALSE(chart->goToNewestButton()->isVisible());

    // The newest candle's prices change: the range follows the 50 visible bars.
    QList<Candle> updated = bars;
    // The wave leaves at least 0.0003 between close and high, so the raised close still lies
    // within the candle. Bar count and open times stay the same, which makes this a price update
    // and not a new bar.
    updated.last().close += 0.0001;
    chart->setInputs(inputs(updated));
    const auto visible = ChartInteractionState::calculateYDomainFromCandles(
        std::span<const Candle>(updated.constData() + 450, 50), "EURUSD");
    EXPECT_DOUBLE_EQ(chart->chartState()->yDomainMin, visible.first);
    EXPECT_DOUBLE_EQ(chart->chartState()->yDomainMax, visible.second);
    EXPECT_EQ(autoScrollCalls, 0);
}

// Without candles there is no viewport to read, and the widget paints black with a text on it. The
// first non-empty list then initialises it in the usual way.
TEST_F(ChartTest, ShowsLoadingUntilTheFirstCandles) {
    open({});
    EXPECT_FALSE(chart->isInitialized());
    EXPECT_FALSE(chart->viewport());
    // Pixel positions equal box coordinates here as long as the device pixel ratio is 1.
    const QImage loading = chart->grab().toImage();
    EXPECT_EQ(loading.pixelColor(10, 10), QColor(Qt::black));
    bool grey = false;
    // The centre of the 1000 x 600 box is (500, 300), so the text must cross this 200 x 20 patch.
    // Text edges are blended, so one clear pixel with equal red, green and blue is enough.
    for (int x = 400; x < 600 && !grey; ++x)
        for (int y = 290; y < 310 && !grey; ++y) {
            const QColor c = loading.pixelColor(x, y);
            grey = c.red() > 80 && c.red() == c.green() && c.green() == c.blue();
        }
    EXPECT_TRUE(grey) << "the grey loading text in the middle";
    testing_support::saveScreenshot(window.get(), "chart_loading");

    chart->setInputs(inputs(eurusdWave(120)));
    ASSERT_TRUE(chart->isInitialized());
    EXPECT_EQ(*chart->viewport(), (LogicalViewport{119, 50, true}));
}

TEST_F(ChartTest, PanMovesByWholeBarsOfTheBoxWidth) {
    open(eurusdWave(500));
    struct Step {
        double dx; // to the right of the start
        int right;
    };
    // 100 px of 1000 at 50 bars is 5 bars; 10 px rounds -0.5 away to -1; 9 px is nothing and the
    // next step is measured from the same point.
    chart->scaleStart(plot);
    // Touching down turns auto-scroll off and calls back once, before any movement; the updates
    // and the end add no further call.
    EXPECT_EQ(autoScrollCalls, 1);
    // The last step counts from 110, where the view last moved: 18 px is 0.9 bar, which rounds to
    // 1 and gives 492. Measured from 119 it would be 9 px again and the view would stay at 493.
    for (const Step s : {Step{100, 494}, Step{110, 493}, Step{119, 493}, Step{128, 492}}) {
        chart->scaleUpdate(plot + QPointF(s.dx, 0), 1);
        EXPECT_EQ(chart->viewport()->rightBarIndex, s.right) << s.dx;
    }
    chart->scaleEnd();
    EXPECT_EQ(autoScrollCalls, 1);
    EXPECT_FALSE(chart->viewport()->autoScroll);
    EXPECT_TRUE(chart->goToNewestButton()->isVisible());

    // Back to the newest bar: auto-scroll on again, the button gone.
    drag(plot, {plot - QPointF(200, 0)});
    EXPECT_EQ(chart->viewport()->rightBarIndex, 499);
    EXPECT_TRUE(chart->viewport()->autoScroll);
    EXPECT_FALSE(chart->goToNewestButton()->isVisible());
    EXPECT_EQ(autoScrollCalls, 1); // turning it on again never calls
}

TEST_F(ChartTest, TimeAxisDragAndPinchZoomAroundTheCentre) {
    open(eurusdWave(500));
    // 3 px is too short a drag to change the zoom.
    drag(timeAxis, {timeAxis + QPointF(3, 0)});
    EXPECT_EQ(chart->viewport()->barsPerScreen, 50);
    // Bars 450 to 499 have their centre at 474.5, and 30 bars around it are 460 to 489. The newest
    // bar is then past the right edge, so auto-scroll goes off.
    drag(timeAxis, {timeAxis + QPointF(10, 0)});
    EXPECT_EQ(chart->viewport()->barsPerScreen, 30);
    EXPECT_DOUBLE_EQ(chart->viewport()->getCenterIndex(500), 474.5);
    EXPECT_FALSE(chart->viewport()->autoScroll);
    // From 30 the same drag goes to 20, and one more stays there: 20 is the least this gesture
    // shows.
    drag(timeAxis, {timeAxis + QPointF(10, 0)});
    EXPECT_EQ(chart->viewport()->barsPerScreen, 20);
    drag(timeAxis, {timeAxis + QPointF(10, 0)});
    EXPECT_EQ(chart->viewport()->barsPerScreen, 20);

    // The bar count is divided by the factor: 50 / 2 is 25, and 50 / 0.1 would be 500 but stops at
    // 300. A pinch begun on the plot leaves the 50 bars as they are.
    struct Pinch {
        QPointF at;
        double factor;
        int bars;
    };
    for (const Pinch p :
         {Pinch{timeAxis, 2, 25}, Pinch{timeAxis, 0.1, 300}, Pinch{plot, 2, 50}, Pinch{plot, 0.5, 50}}) {
        chart->setInputs(inputs(eurusdWave(499))); // fewer candles: re-initialised at 50 bars
        ASSERT_EQ(chart->viewport()->barsPerScreen, 50);
        chart->scaleStart(p.at);
        chart->scaleUpdate(p.at, p.factor);
        chart->scaleEnd();
        EXPECT_EQ(chart->viewport()->barsPerScreen, p.bars) << p.at.y() << " x" << p.factor;
        // Puts the list back to 500, so that the 499 bars at the top of the loop are again a
        // shrink and reset the zoom.
        chart->setInputs(inputs(eurusdWave(500)));
    }
}

TEST_F(ChartTest, PriceStripDragScalesAroundTheCentre) {
    open(eurusdWave(500));
    // The plot and its price strip are 520 px high: the box less 50 above and 30 below.
    const double plotHeight = 600 - 80;
    const double start = span();
    struct Case {
        double dy;
        double factor;
    };
    // The factor is 1 - 1.5 * dy / plotHeight: half the height down gives 0.25, half up gives
    // 1.75. Five heights up would give 8.5 and is held at 5. So a drag down narrows the range and
    // a drag up widens it.
    for (const Case c : {Case{plotHeight / 2, 0.25}, Case{-plotHeight / 2, 1.75}, Case{-plotHeight * 5, 5}}) {
        // Points are local to the strip here, not to the box; x 45 is the middle of its 90 px.
        chart->priceAxisDragStart({45, 100});
        const double centre = (chart->chartState()->yDomainMin + chart->chartState()->yDomainMax) / 2;
        chart->priceAxisDrag({45, 100 + c.dy});
        chart->priceAxisDragEnd();
        EXPECT_NEAR(span(), start * c.factor, 1e-12) << c.dy;
        EXPECT_NEAR((chart->chartState()->yDomainMin + chart->chartState()->yDomainMax) / 2, centre, 1e-12);
        EXPECT_FALSE(chart->chartState()->autoScaleY);
        // Back to the start span for the next case.
        chart->priceAxisDragStart({45, 100});
        // The factor formula solved for dy, so this drag multiplies by 1 / c.factor. After 0.25 it
        // moves 1040 px up for a factor of 4, still under the upper limit of 5.
        chart->priceAxisDrag({45, 100 + (1 - 1 / c.factor) / 1.5 * plotHeight});
        chart->priceAxisDragEnd();
        ASSERT_NEAR(span(), start, 1e-9);
    }
    // Far down: never below the minimum range nor a tenth of the start span.
    chart->priceAxisDragStart({45, 100});
    // One long drag with many moves. By the formula the factor reaches 0.1 at 312 px, and the
    // later moves would take it to zero and below without the floor.
    for (double dy = 10; dy <= 1000; dy += 10) {
        chart->priceAxisDrag({45, 100 + dy});
        EXPECT_GE(span(), ChartInteractionState::getMinRange("EURUSD"));
        EXPECT_GE(span(), start * 0.1 - 1e-12);
    }
    chart->priceAxisDragEnd();
}

TEST_F(ChartTest, PriceDragBeforeDoubleTapAndPan) {
    const QList<Candle> bars = eurusdWave(500);
    open(bars);
    // `left` is the first visible index; left + 50 must not pass the end of `bars`, because the
    // span is built from a bare pointer and a length.
    const auto visibleFit = [&](int left) {
        return ChartInteractionState::calculateYDomainFromCandles(std::span<const Candle>(bars.constData() + left, 50),
                                                                  "EURUSD");
    };
    chart->priceAxisDragStart({45, 100});
    chart->priceAxisDrag({45, 150});
    chart->priceAxisDragEnd();
    ASSERT_FALSE(chart->chartState()->autoScaleY);
    // The double-click turns automatic scaling back on and fits the range to bars 450 to 499
    // again.
    QTest::mouseDClick(chart, Qt::LeftButton, {}, plot.toPoint());
    EXPECT_TRUE(chart->chartState()->autoScaleY);
    EXPECT_DOUBLE_EQ(chart->chartState()->yDomainMin, visibleFit(450).first);

    // After another price drag a pan re-fits the range but keeps autoScaleY off.
    chart->priceAxisDragStart({45, 100});
    chart->priceAxisDrag({45, 150});
    chart->priceAxisDragEnd();
    // 100 px is 5 bars, which puts bars 445 to 494 on screen, hence the 445 in the expected fit.
    drag(plot, {plot + QPointF(100, 0)});
    EXPECT_FALSE(chart->chartState()->autoScaleY);
    const auto refit = ChartInteractionState::calculateYDomainFromCandles(
        std::span<const Candle>(bars.constData() + 445, 50), "EURUSD");
    EXPECT_DOUBLE_EQ(chart->chartState()->yDomainMin, refit.first);
    EXPECT_DOUBLE_EQ(chart->chartState()->yDomainMax, refit.second);
}

TEST_F(ChartTest, NewCandlesFollowOnlyWhileAutoScrollIsOn) {
    open(eurusdWave(500));
    chart->setInputs(inputs(eurusdWave(501)));
    EXPECT_EQ(chart->viewport()->rightBarIndex, 500);
    drag(plot, {plot + QPointF(100, 0)});
    ASSERT_EQ(chart->viewport()->rightBarIndex, 495);
    // Kept for comparison: with auto-scroll off, a bar added at the end must not move the time
    // axis.
    const QDateTime endBefore = chart->chartState()->xDomainEnd;
    chart->setInputs(inputs(eurusdWave(502)));
    EXPECT_EQ(chart->viewport()->rightBarIndex, 495);
    EXPECT_EQ(chart->chartState()->xDomainEnd, endBefore);
    EXPECT_EQ(autoScrollCalls, 1);

    // The go-to-newest button: on again, no callback.
    QTest::mouseClick(chart->goToNewestButton(), Qt::LeftButton);
    EXPECT_EQ(*chart->viewport(), (LogicalViewport{501, 50, true}));
    EXPECT_EQ(autoScrollCalls, 1);

    // A shrinking list, another timeframe or symbol re-initialise.
    drag(timeAxis, {timeAxis + QPointF(10, 0)});
    // The zoom to 30 bars just before makes the reset visible: back to 50 bars, at the newest of
    // 300, with auto-scroll on.
    chart->setInputs(inputs(eurusdWave(300)));
    EXPECT_EQ(*chart->viewport(), (LogicalViewport{299, 50, true}));
    drag(timeAxis, {timeAxis + QPointF(10, 0)});
    Chart::Inputs hourly = inputs(eurusdWave(300));
    // The candles are the same 300 as in the last update, so the timeframe alone must cause this
    // reset.
    hourly.timeframe = Timeframe::h1;
    chart->setInputs(hourly);
    EXPECT_EQ(*chart->viewport(), (LogicalViewport{299, 50, true}));
    drag(timeAxis, {timeAxis + QPointF(10, 0)});
    Chart::Inputs gbp = inputs(eurusdWave(300));
    gbp.symbol = "GBPUSD";
    chart->setInputs(gbp);
    EXPECT_EQ(*chart->viewport(), (LogicalViewport{299, 50, true}));
}

TEST_F(ChartTest, ANewBarAtTheListLimitCountsAsANewCandle) {
    open(eurusdWave(500));
    const QDateTime endBefore = chart->chartState()->xDomainEnd;
    // Held at 500: the oldest bar goes as a new one begins.
    chart->setInputs(inputs(eurusdWave(500, 1)));
    EXPECT_EQ(chart->viewport()->rightBarIndex, 499);
    EXPECT_EQ(chart->chartState()->xDomainEnd, endBefore.addSecs(300));
    // Auto-scroll off: same indices, refreshed time axis.
    drag(plot, {plot + QPointF(100, 0)});
    const QDateTime startBefore = chart->chartState()->xDomainStart;
    // Index 494 now names the bar after the one it named before, so the view slides on by one bar
    // and the time axis has to move with it.
    chart->setInputs(inputs(eurusdWave(500, 2)));
    EXPECT_EQ(chart->viewport()->rightBarIndex, 494);
    EXPECT_EQ(chart->chartState()->xDomainStart, startBefore.addSecs(300));
}

TEST_F(ChartTest, PositionLevelsInTheFit) {
    const QList<Candle> bars = eurusdWave(500);
    // The least low of the newest 50 bars, the ones in view when the chart opens.
    const double lowest =
        std::min_element(bars.begin() + 450, bars.end(), [](auto &a, auto &b) { return a.low < b.low; })->low;
    // The wave stays between about 1.0947 and 1.1053, so a stop-loss at 1.05 is far below it. The
    // GBPUSD entry of 1.5 would push the maximum past 1.2 if it were counted.
    const QList<Position> positions = {position("1", "EURUSD", "BUY", 0.1, bars.last().close, 1.05),
                                       position("2", "GBPUSD", "SELL", 0.1, 1.5, 0.5)};
    open(bars, positions);
    // Auto-scroll on: the far stop-loss stretches the range; GBPUSD adds nothing.
    EXPECT_LT(chart->chartState()->yDomainMin, 1.05);
    EXPECT_LT(chart->chartState()->yDomainMax, 1.2);
    // Auto-scroll off: a stop-loss outside the visible bars ± 5 % is left out.
    drag(plot, {plot + QPointF(20, 0)});
    ASSERT_FALSE(chart->viewport()->autoScroll);
    EXPECT_GT(chart->chartState()->yDomainMin, lowest - 0.01);
    EXPECT_GT(chart->chartState()->yDomainMin, 1.05);
}

TEST_F(ChartTest, PointerInput) {
    open(eurusdWave(500));
    // `buttons` is the state after the event, so a release passes NoButton while a move passes the
    // held one. sendEvent() delivers straight to the chart, without looking for a widget under the
    // point.
    const auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, chart->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(chart, &event);
    };
    // A mouse drag over the plot pans.
    send(QEvent::MouseButtonPress, plot, Qt::LeftButton);
    send(QEvent::MouseMove, plot + QPointF(50, 0), Qt::LeftButton);
    send(QEvent::MouseMove, plot + QPointF(150, 0), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, plot + QPointF(150, 0), Qt::NoButton);
    EXPECT_EQ(chart->viewport()->rightBarIndex, 491); // 50 px (2.5 rounds to 3 bars), then 100 px (5)
    EXPECT_EQ(autoScrollCalls, 1);

    // A wheel notch zooms anywhere over the plot and the time axis, keeping the centre bar; over
    // the price strip it does nothing.
    const auto wheel = [&](QPointF at, int delta) {
        // The angle delta counts eighths of a degree, and 120 is one notch of an ordinary wheel.
        QWheelEvent event(at, chart->mapToGlobal(at), {}, {0, delta}, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                          false);
        QApplication::sendEvent(chart, &event);
    };
    const double centre = chart->viewport()->getCenterIndex(500);
    wheel(plot, 120);
    EXPECT_EQ(chart->viewport()->barsPerScreen, 40);
    // Bar indices are whole, so a changed bar count may shift the centre by up to half a bar.
    EXPECT_NEAR(chart->viewport()->getCenterIndex(500), centre, 0.5);
    wheel(QPointF(plot.x(), 60), -120); // near the top of the plot
    EXPECT_EQ(chart->viewport()->barsPerScreen, 50);
    wheel(timeAxis, 120);
    EXPECT_EQ(chart->viewport()->barsPerScreen, 40);
    wheel(timeAxis, -120);
    EXPECT_EQ(chart->viewport()->barsPerScreen, 50);
    // 30 is a quarter of a notch. The expected counts fit a factor of 0.8 a notch: 50 * 0.8 is 40,
    // and 50 * 0.8^0.25 is about 47.3, so 47 bars.
    wheel(plot, 30); // a touchpad's small step
    EXPECT_EQ(chart->viewport()->barsPerScreen, 47);
    wheel(plot, -30);
    EXPECT_EQ(chart->viewport()->barsPerScreen, 50);
    wheel(QPointF(950, 200), 120);
    EXPECT_EQ(chart->viewport()->barsPerScreen, 50);

    // A vertical drag on the price strip scales the price axis.
    const double before = span();
    QWidget *strip = chart->priceStrip();
    EXPECT_EQ(strip->geometry(), QRect(910, 50, 90, 520));
    const auto stripSend = [&](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, strip->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(strip, &event);
    };
    stripSend(QEvent::MouseButtonPress, {45, 100}, Qt::LeftButton);
    // 260 px down is half of the strip's 520, so the factor is 1 - 1.5 * 0.5 = 0.25.
    stripSend(QEvent::MouseMove, {45, 360}, Qt::LeftButton);
    stripSend(QEvent::MouseButtonRelease, {45, 360}, Qt::NoButton);
    EXPECT_NEAR(span(), before * 0.25, 1e-12);
}

TEST_F(ChartTest, KeysPanZoomAndGoToTheNewestBar) {
    open(eurusdWave(500));
    struct Step {
        Qt::Key key;
        int right;
        int bars;
    };
    // A key acts on what the one before left. Plus, pressed at bars 449 to 498, keeps their centre
    // of 473.5, so 40 bars are 454 to 493, and Minus leads back to 498. End jumps to 499 and turns
    // auto-scroll on.
    const Step steps[] = {
        {Qt::Key_Left, 498, 50},  {Qt::Key_Left, 497, 50}, {Qt::Key_Right, 498, 50}, {Qt::Key_Plus, 493, 40},
        {Qt::Key_Minus, 498, 50}, {Qt::Key_End, 499, 50},  {Qt::Key_Right, 499, 50},
    };
    for (const Step &step : steps) {
        QTest::keyClick(chart, step.key);
        EXPECT_EQ(chart->viewport()->rightBarIndex, step.right) << step.key;
        EXPECT_EQ(chart->viewport()->barsPerScreen, step.bars) << step.key;
    }
    EXPECT_EQ(autoScrollCalls, 2); // the first Left, and Right at the newest bar (its start turns it off)
    EXPECT_TRUE(chart->viewport()->autoScroll);
}

TEST_F(ChartTest, OpeningViewWithPositionsAndTheGestures) {
    const QList<Candle> bars = eurusdWave(500);
    const double last = bars.last().close;
    // The BUY entry lies below the last close and the SELL entry above it, so the two labels and
    // the price tag fall on different rows.
    open(bars, {position("1", "EURUSD", "BUY", 0.1, last - 0.0015), position("2", "EURUSD", "SELL", 1, last + 0.001)},
         last);
    const QString path = testing_support::saveScreenshot(window.get(), "chart_opening_view");
    // Read back from the saved file, so a failed save shows up as a null image.
    const QImage image(path);
    ASSERT_FALSE(image.isNull());
    // The price tag in the strip at the current price, both entry lines over the plot.
    const auto &state = *chart->chartState();
    // Only the chart's top of 150 in the window is added, as priceToY() already counts from the
    // top of the box. 520 is the plot height.
    const auto rowOf = [&](double price) {
        return int(chart_geometry::priceToY(price, state.yDomainMin, state.yDomainMax, 520)) + 150;
    };
    // Two rows of slack on either side take up the truncation in rowOf() and the blending at
    // edges.
    const auto tinted = [&](int x, int row, auto lean) {
        for (int y = row - 2; y <= row + 2; ++y)
            if (lean(image.pixelColor(x, y)))
                return true;
        return false;
    };
    const auto blue = [](QColor c) {
        return c.blue() > 120 && c.blue() > 2 * c.red();
    };
    const auto red = [](QColor c) {
        return c.red() > 120 && c.red() > 2 * c.blue() && c.green() < 120;
    };
    // Label boxes start 5 px from the chart's left edge and end just above their line, so x 6 and
    // 8 rows up lands inside the box. The chart's own left edge is at 200 in the window.
    EXPECT_TRUE(tinted(200 + 6, rowOf(last - 0.0015) - 8, blue)) << "BUY label";
    EXPECT_TRUE(tinted(200 + 6, rowOf(last + 0.001) - 8, red)) << "SELL label";
    EXPECT_TRUE(tinted(200 + 955, rowOf(last), blue)) << "price tag";

    // The gestures' screens: a pan (with the go-to-newest button), a time-axis zoom, a price drag.
    drag(plot, {plot + QPointF(150, 0)});
    ASSERT_TRUE(chart->goToNewestButton()->isVisible());
    testing_support::saveScreenshot(window.get(), "chart_after_pan");
    // Goes back to the newest bar first, so the zoom's picture does not start from the panned
    // view.
    chart->scrollToLastCandle();
    drag(timeAxis, {timeAxis + QPointF(10, 0)});
    ASSERT_EQ(chart->viewport()->barsPerScreen, 30);
    testing_support::saveScreenshot(window.get(), "chart_after_time_zoom");
    chart->priceAxisDragStart({45, 100});
    chart->priceAxisDrag({45, 100 + 520 / 4.0}); // the span to 0.625 of itself
    chart->priceAxisDragEnd();
    ASSERT_FALSE(chart->chartState()->autoScaleY);
    testing_support::saveScreenshot(window.get(), "chart_after_price_drag");
}

} // namespace
