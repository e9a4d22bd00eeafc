// The heat-map screen's per-frame and per-movement work with both engines full (36,000 columns of
// 100 levels, 5,000 trades, four hours of one-minute candles, the last hour's 36,000 best bids and asks,
// a synced book of 1,000 levels a side):
// - one view computation: the view, the visible columns and the forward levels (goal 1 ms);
// - one slider step: the new record, applied on both engines, the viewport synchronised and the
//   26 keys written (goal 16 ms, so that every movement fits in a frame);
// - one whole frame: the screen's refresh (view, toolbar, chart inputs) and every chart layer, the
//   footprint too, painted into a 1920 x 1080 image, at the 4 h window and at 1 h (goal 16 ms, the
//   display's rate);
// - one wheel step on the chart with its re-zoom and the refresh of the view (goal 16 ms);
// - one whole frame with every side panel on as well (trading panel, volume profile, delta strip
//   and gauge, order-book ladder, insight cards): the refresh and the whole screen rendered into
//   a 1920 x 1080 image, at 1 h (goal 20 ms);
// - a pointer move with the crosshair on, through the shown screen's event loop (goal 4 ms);
// - one 100 ms beat: both engines' step and the screen's refresh with the chart's inputs (goal 2 ms);
// - a soak: ten minutes of live data at the stand-in's rate on both full engines (goals: resident
//   memory within 5 MB, the last minute's frames within 10 % of the first minute's);
// - the resident memory a closed screen leaves (goal: within 10 MB of before it opened);
// - one live beat with its frame painted from the kept layers, and a pan by one pixel (goals: twice
//   the floor of one new column, three times that of one new pixel column);
// - the resident memory from an empty start through the feed until past the history caps;
// - on a real window system (xcb, run by hand under Xvfb): the frames the chart showed a second over a
//   30 s scripted pan and zoom with the pointer moving 60 times a second (goal 55).
// The painting cases report `floor_ratio`, their time over their floor's in the same run: the least
// work any drawing of that frame must do (each pixel it changes written once, each level of the cells
// it shows read once). The whole-frame cases drop the kept layers first, as a zoom or a resize does.

#include "core/clock.h"
#include "core/log.h"
#include "core/preferences.h"
#include "engine_test_support.h"
#include "features/depth_map/data/binance_ws_service.h"
#include "features/depth_map/data/models/depth_update.h"
#include "features/depth_map/domain/orderflow_engine.h"
#include "features/depth_map/presentation/depth_map_chart.h"
#include "features/depth_map/presentation/depth_map_frame.h"
#include "features/depth_map/presentation/depth_map_screen.h"
#include "features/depth_map/presentation/depth_map_settings_panel.h"
#include "features/depth_map/presentation/depth_map_slider.h"
#include "features/depth_map/presentation/depth_map_view_compute.h"
#include "features/depth_map/presentation/heatmap_painter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QTimer>
#include <QSlider>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <vector>

#include <malloc.h>
#include <unistd.h>

using namespace depth_map;

namespace {

constexpr double benchMid = 60000;
constexpr qint64 benchStart = 1'700'000'000'000;
constexpr qint64 benchNow = benchStart + 3'600'000;

qint64 &screenBenchClock() {
    static qint64 now = benchNow;
    return now;
}

DepthSnapshot benchBook() {
    DepthSnapshot s;
    s.lastUpdateId = 1;
    for (int i = 0; i < 1000; ++i) {
        s.bids.emplace_back(benchMid - 0.5 * (i + 1), 1 + i % 5);
        s.asks.emplace_back(benchMid + 0.5 * (i + 1), 1 + i % 5);
    }
    return s;
}

// Fills an engine's lists to their caps through its own steps.
void fill(OrderflowEngine &engine, bool liveTrades = false) {
    OrderflowEngineTestProbe probe{engine};
    engine.setCandleInterval(std::chrono::minutes(1));
    probe.book().applySnapshot(benchBook());
    for (std::size_t i = 0; i < OrderflowEngine::columnCap; ++i) {
        screenBenchClock() = benchStart + qint64(i) * 100;
        probe.snapshot();
    }
    screenBenchClock() = benchNow;
    // Candles over four hours, then the kept trades of the last hour.
    for (qint64 m = 0; m < 240; ++m)
        probe.aggregator().onTrade(AggTrade{engine.symbol(), benchMid + double(m % 30), 0.5,
                                            benchNow - 4 * 3'600'000 + m * 60'000, m % 2 == 0});
    // The best bid and ask of the last hour, a tick either side of the same walk.
    for (std::size_t i = 0; i < OrderflowEngine::bboCap; ++i) {
        const double price = benchMid + 20 + 20 * std::sin(double(i) / 2000) + 0.5 * double(i % 7);
        probe.addBboPoint(BboPoint{benchNow - qint64(OrderflowEngine::bboCap - i) * 100, price - 0.5, price + 0.5});
    }
    for (std::size_t i = 0; i < OrderflowEngine::tradeCap; ++i) {
        // A market's walk: a slow swing of ±20 with a step of a few ticks from trade to trade.
        const double price = benchMid + 20 + 20 * std::sin(double(i) / 400) + 0.5 * double(i % 7);
        const AggTrade t{engine.symbol(), price, 0.01, benchStart + qint64(i) * 720, i % 2 == 0};
        if (liveTrades) { // through every per-trade step: footprint, delta, VWAP and volume bars too
            probe.trade(t);
            continue;
        }
        probe.addHistoryTrade(t);
        probe.aggregator().onTrade(t);
    }
}

class EmptyStore final : public OrderflowHistoryReader {
public:
    QCoro::Task<std::vector<OrderbookSnapshot>> fetchSnapshotBatch(QString, std::optional<qint64>) override {
        co_return std::vector<OrderbookSnapshot>{};
    }
    QCoro::Task<std::vector<AggTrade>> fetchTradeBatch(QString, std::optional<qint64>) override {
        co_return std::vector<AggTrade>{};
    }
};

// ---- Floors ----------------------------------------------------------------------------------
// The least work any drawing of a frame must do, measured in the same run as the frame: every pixel
// it changes written once and every level of the cells it shows read once. A case's `floor_ratio` is
// its time over its floor's, so that the figures compare across machines and loads.

double nowMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Floor {
    QRect area;                                // the pixels written
    std::vector<const HeatmapColumn *> levels; // the columns whose levels are read

    // One pass, in ms: the median of 31 runs of `reps` passes each.
    double ms(QImage &image, int reps = 1) const {
        std::vector<double> runs;
        quint32 salt = 0;
        for (int r = 0; r < 31; ++r) {
            const double start = nowMs();
            for (int k = 0; k < reps; ++k) {
                const quint32 pixel = 0xFF000000u | ++salt;
                for (int y = area.top(); y <= area.bottom(); ++y) {
                    auto *row = reinterpret_cast<quint32 *>(image.scanLine(y));
                    std::fill(row + area.left(), row + area.right() + 1, pixel);
                }
                double sum = 0;
                for (const HeatmapColumn *c : levels)
                    for (const HeatmapLevel &level : c->levels)
                        sum += level.quantity;
                benchmark::DoNotOptimize(sum);
                benchmark::ClobberMemory();
            }
            runs.push_back((nowMs() - start) / reps);
        }
        std::nth_element(runs.begin(), runs.begin() + 15, runs.end());
        return runs[15];
    }
};

// The drawn columns of a frame of `view` over a plot `width` wide among `visible`, between the times.
std::vector<const HeatmapColumn *> drawnColumns(const QList<HeatmapColumn> &visible, const DepthMapView &view,
                                                double width, qint64 from = std::numeric_limits<qint64>::min(),
                                                qint64 to = std::numeric_limits<qint64>::max()) {
    std::vector<const HeatmapColumn *> out;
    const qint64 bucketMs = HeatmapPainter::sampleBucketMs(view.windowMs(), width);
    for (qsizetype i = 0; i < visible.size(); i = HeatmapPainter::nextSampled(visible, i, bucketMs))
        if (visible[i].time >= from && visible[i].time <= to)
            out.push_back(&visible[i]);
    return out;
}

// Every pixel of a 1920 x 1080 chart and every level of the drawn columns.
Floor wholeFrameFloor(DepthMapScreen &screen) {
    return {QRect(0, 0, 1920, 1080), drawnColumns(screen.chart()->visibleColumns(), screen.currentView(), 1920 - 64)};
}

// The pixel columns of `pixels` new columns of the plot and volume strip, and the levels drawn there.
Floor newColumnsFloor(DepthMapScreen &screen, int pixels, qint64 from, qint64 to) {
    const QList<HeatmapColumn> &visible = screen.chart()->visibleColumns();
    std::vector<const HeatmapColumn *> drawn = drawnColumns(visible, screen.currentView(), 1920 - 64, from, to);
    if (drawn.empty() && !visible.isEmpty())
        drawn.push_back(&visible.back());
    return {QRect(1920 - 64 - pixels, 0, pixels, 1080 - 24), drawn};
}

// The loop's time per iteration over the floor's.
struct RatioClock {
    double start = nowMs();
    void report(benchmark::State &state, double floorMs) const {
        const double perIteration = (nowMs() - start) / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
        state.counters["floor_ms"] = floorMs;
        state.counters["floor_ratio"] = floorMs > 0 ? perIteration / floorMs : 0;
    }
};

void ViewComputationWithFullEngines(benchmark::State &state) {
    BinanceWsService client;
    OrderflowEngine engine(QStringLiteral("BTCUSDT"), client);
    fill(engine);
    DepthMapViewportController viewport;
    viewport.initViewport(*engine.candles());
    viewport.windowSizeMs = 150 * 60'000; // 1200 px at 8 px per one-minute candle
    viewport.goLive(view_compute::latestMs(engine, benchNow));
    const DepthMapSettings settings;
    qsizetype columns = 0;
    for (auto _ : state) {
        const DepthMapView view =
            view_compute::computeView({engine, viewport, settings, 1, 0, QPointF(300, 200), benchNow});
        const QList<HeatmapColumn> visible = view_compute::visibleColumns(engine.columns(), view);
        const QList<ForwardLevel> levels = view_compute::forwardLevels(engine.orderbook());
        columns = visible.size();
        benchmark::DoNotOptimize(levels.constData());
        benchmark::DoNotOptimize(view.priceMax);
    }
    state.counters["visible_columns"] = double(columns);
}
BENCHMARK(ViewComputationWithFullEngines)->Unit(benchmark::kMicrosecond);

void SliderStepWithFullEngines(benchmark::State &state) {
    DepthMapScreen::Options options;
    options.historyReaderFactory = [] {
        return std::make_shared<EmptyStore>();
    };
    DepthMapScreen screen(options);
    screen.resize(1920, 1080);
    QElapsedTimer wait;
    wait.start();
    while (!screen.startupComplete() && wait.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!screen.startupComplete()) {
        state.SkipWithError("the screen did not start");
        return;
    }
    fill(screen.btcEngine());
    fill(screen.ethEngine());
    QSlider *intensity = screen.sliderRow()->intensity()->slider();
    int step = 0;
    for (auto _ : state) {
        intensity->setValue(1000 + step++ % 8000);
        screen.flushPendingSave();
    }
    state.counters["window_min"] = double(screen.viewport().windowSizeMs) / 60'000;
}
BENCHMARK(SliderStepWithFullEngines)->Unit(benchmark::kMillisecond);

// A started screen at 1920 x 1080 with empty engines, every layer on.
std::unique_ptr<DepthMapScreen> startedScreen(benchmark::State &state) {
    DepthMapScreen::Options options;
    options.historyReaderFactory = [] {
        return std::make_shared<EmptyStore>();
    };
    auto screen = std::make_unique<DepthMapScreen>(options);
    screen->resize(1920, 1080);
    QElapsedTimer wait;
    wait.start();
    while (!screen->startupComplete() && wait.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!screen->startupComplete()) {
        state.SkipWithError("the screen did not start");
        return nullptr;
    }
    screen->_updateSetting([](const DepthMapSettings &old) {
        DepthMapSettings::Changes c;
        c.showFootprint = true;
        return old.copyWith(c);
    });
    return screen;
}

// The same with both engines full.
std::unique_ptr<DepthMapScreen> fullScreen(benchmark::State &state) {
    auto screen = startedScreen(state);
    if (!screen)
        return nullptr;
    fill(screen->btcEngine(), true);
    fill(screen->ethEngine(), true);
    screen->refreshNow();
    return screen;
}

void WholeFrameWithFullEngines(benchmark::State &state) {
    const auto screen = fullScreen(state);
    if (!screen)
        return;
    DepthMapViewportController &vp = screen->viewport();
    vp.windowSizeMs = state.range(0) * 60'000;
    vp.goLive(view_compute::latestMs(screen->btcEngine(), benchNow));
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    screen->refreshNow();
    const double floorMs = wholeFrameFloor(*screen).ms(image);
    const RatioClock clock;
    for (auto _ : state) {
        // As after a zoom, a new size or a change of settings: the kept frame is drawn whole.
        screen->chart()->dropKeptFrame();
        screen->refreshNow();
        QPainter painter(&image);
        screen->chart()->paintLayers(painter, QSizeF(image.size()));
    }
    clock.report(state, floorMs);
    state.counters["visible_columns"] = double(screen->chart()->visibleColumns().size());
    state.counters["trades"] = double(screen->chart()->layerTrades().size());
}
BENCHMARK(WholeFrameWithFullEngines)->Arg(240)->Arg(60)->Unit(benchmark::kMillisecond);

// One live beat with its frame: both engines' step (a column and a trade each), the screen's beat and
// the chart painted into a 1920 x 1080 image from the kept frame, at 4 h and 1 h. The floor is one new
// drawn column: its pixel columns written and its levels read. Counters: the pixel columns the kept
// cells drew per beat, and how many beats scrolled.
void LiveBeatFrameWithFullEngines(benchmark::State &state) {
    const auto screen = fullScreen(state);
    if (!screen)
        return;
    DepthMapViewportController &vp = screen->viewport();
    vp.windowSizeMs = state.range(0) * 60'000;
    vp.goLive(view_compute::latestMs(screen->btcEngine(), benchNow));
    OrderflowEngineTestProbe btc{screen->btcEngine()};
    OrderflowEngineTestProbe eth{screen->ethEngine()};
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    double paintMs = 0;
    const auto beatOnce = [&](qint64 beat) {
        screenBenchClock() += 100;
        // The tape of the history: a trade of 0.01 some every 700 ms, inside the candles' range so that
        // the price range stays.
        if (beat % 7 == 0) {
            const double price = benchMid + 20 + 15 * std::sin(double(beat) / 300);
            btc.trade(AggTrade{screen->btcEngine().symbol(), price, 0.01, screenBenchClock(), beat % 2 == 0});
            eth.trade(AggTrade{screen->ethEngine().symbol(), price, 0.01, screenBenchClock(), beat % 2 == 0});
        }
        btc.snapshot();
        eth.snapshot();
        vp.updateViewportOnNewTick(view_compute::latestMs(screen->btcEngine(), screenBenchClock()));
        screen->refreshNow();
        const double start = nowMs();
        QPainter painter(&image);
        screen->chart()->paintLayers(painter, QSizeF(image.size()));
        painter.end();
        paintMs += nowMs() - start;
    };
    qint64 beat = 0;
    for (int k = 0; k < 50; ++k) // the kept frame settles
        beatOnce(beat++);
    const DepthMapView view = screen->currentView();
    const double bucketPx = double(HeatmapPainter::sampleBucketMs(view.windowMs(), 1920 - 64)) /
                            double(view.windowMs()) * (1920 - 64);
    const qint64 newest = screen->chart()->visibleColumns().back().time;
    const double floorMs =
        newColumnsFloor(*screen, std::max(1, int(std::ceil(bucketPx))), newest, newest).ms(image, 100);
    double drawn = 0;
    double foreground = 0;
    double composed = 0;
    qint64 beats = 0;
    paintMs = 0;
    const RatioClock clock;
    for (auto _ : state) {
        beatOnce(beat++);
        drawn += screen->chart()->cellLayer().lastDrawnPixelColumns();
        foreground += screen->chart()->foregroundDrawnColumns();
        composed += screen->chart()->keptScene().lastDrawnPixelColumns();
        ++beats;
    }
    clock.report(state, floorMs);
    screenBenchClock() = benchNow;
    state.counters["drawn_px_per_beat"] = beats > 0 ? drawn / double(beats) : 0;
    state.counters["fg_px_per_beat"] = beats > 0 ? foreground / double(beats) : 0;
    state.counters["scene_px_per_beat"] = beats > 0 ? composed / double(beats) : 0;
    state.counters["paint_ms"] = beats > 0 ? paintMs / double(beats) : 0;
    state.counters["visible_columns"] = double(screen->chart()->visibleColumns().size());
}
BENCHMARK(LiveBeatFrameWithFullEngines)->Arg(240)->Arg(60)->Unit(benchmark::kMillisecond);

// A pan by one pixel of the painted plot, back and forth, the viewport moved as a drag moves it (in
// the static view, by the window over the plot's width), with the refresh and the chart painted from
// the kept frame, at 30 min in the middle of the hour of history. The floor is one pixel column of the
// plot and the levels of the columns drawn in it.
void PanOnePixelWithFullEngines(benchmark::State &state) {
    const auto screen = fullScreen(state);
    if (!screen)
        return;
    DepthMapViewportController &vp = screen->viewport();
    vp.windowSizeMs = state.range(0) * 60'000;
    vp.goLive(view_compute::latestMs(screen->btcEngine(), benchNow));
    vp.mode = DepthMapViewportMode::staticView;
    vp.oldestMs = benchStart; // the hour the engines hold, as the engine's bounds give it
    vp.startMs = benchNow - 45 * 60'000 + 30'000; // away from a candle's edge, so that the price range stays
    vp.endMs = vp.startMs + vp.windowSizeMs;
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    double paintMs = 0;
    const double pixelMs = double(vp.totalSpanMs(DepthMapViewportController::clampForwardRatio(
                               screen->settings().forwardSpaceRatio))) /
                           (1920 - 64);
    const auto panOnce = [&](double dx) {
        vp.onHorizontalDragPixels(dx, 1920 - 64,
                                  DepthMapViewportController::clampForwardRatio(screen->settings().forwardSpaceRatio));
        screen->refreshNow();
        const double start = nowMs();
        QPainter painter(&image);
        screen->chart()->paintLayers(painter, QSizeF(image.size()));
        painter.end();
        paintMs += nowMs() - start;
    };
    panOnce(0);
    panOnce(1);
    const DepthMapView view = screen->currentView();
    const qint64 mid = view.timeStart + view.windowMs() / 2;
    const double floorMs = newColumnsFloor(*screen, 1, mid, mid + qint64(pixelMs)).ms(image, 100);
    double drawn = 0;
    double foreground = 0;
    qint64 pans = 0;
    bool back = false;
    paintMs = 0;
    const RatioClock clock;
    for (auto _ : state) {
        panOnce(back ? -1 : 1);
        back = !back;
        drawn += screen->chart()->cellLayer().lastDrawnPixelColumns();
        foreground += screen->chart()->foregroundDrawnColumns();
        ++pans;
    }
    clock.report(state, floorMs);
    state.counters["drawn_px_per_pan"] = pans > 0 ? drawn / double(pans) : 0;
    state.counters["fg_px_per_pan"] = pans > 0 ? foreground / double(pans) : 0;
    state.counters["paint_ms"] = pans > 0 ? paintMs / double(pans) : 0;
}
BENCHMARK(PanOnePixelWithFullEngines)->Arg(30)->Unit(benchmark::kMillisecond);

// The screen shown at 1920 x 1080 with both engines full and the layers a member starts with (the
// footprint off): the default side panels, or the chart alone.
std::unique_ptr<DepthMapScreen> shownScreen(benchmark::State &state, bool chartOnly) {
    auto screen = fullScreen(state);
    if (!screen)
        return nullptr;
    // Set either way: the settings are kept from one case to the next.
    screen->_updateSetting([chartOnly](const DepthMapSettings &old) {
        DepthMapSettings::Changes c;
        c.showCvd = !chartOnly;
        c.showCvdGauge = !chartOnly;
        c.showVolumeProfile = !chartOnly;
        c.showDom = !chartOnly;
        c.showTradingPanel = false;
        c.showAiPanel = false;
        c.showFootprint = false;
        return old.copyWith(c);
    });
    screen->show();
    screen->refreshNow();
    QCoreApplication::processEvents();
    if (!screen->chart()->isVisible()) {
        state.SkipWithError("the chart is not shown");
        return nullptr;
    }
    return screen;
}

// The pointer moves and wheel turns a widget receives.
class PointerCount final : public QObject {
public:
    int moves = 0;
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::MouseMove || event->type() == QEvent::Wheel)
            ++moves;
        return false;
    }
};

// The screen on a real window system (run with QT_QPA_PLATFORM=xcb on a display of 1920 x 1080, such
// as Xvfb's, with xdotool installed; skipped elsewhere): both engines full and live, a beat every
// 100 ms, while xdotool moves the pointer over the chart 60 times a second for 30 s, dragging it (a
// pan) two seconds in three and turning the wheel (a zoom) in the third; with the default side panels
// and with the chart alone. `frames_per_s` is the paint events the chart itself counted over that time.
void PanZoomFramesOnTheWindowSystem(benchmark::State &state) {
    if (QGuiApplication::platformName() != QStringLiteral("xcb") ||
        QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
        state.SkipWithError("needs the xcb platform and xdotool");
        return;
    }
    const auto screen = shownScreen(state, state.range(0) != 0);
    if (!screen)
        return;
    screen->move(0, 0);
    screen->resize(1920, 1080);
    screen->show();
    DepthMapChart *chart = screen->chart();
    QElapsedTimer wait;
    wait.start();
    while (!chart->isVisible() && wait.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    DepthMapViewportController &vp = screen->viewport();
    vp.windowSizeMs = 60 * 60'000;
    vp.goLive(view_compute::latestMs(screen->btcEngine(), benchNow));
    OrderflowEngineTestProbe btc{screen->btcEngine()};
    OrderflowEngineTestProbe eth{screen->ethEngine()};
    qint64 beat = 0;
    QTimer beats;
    QObject::connect(&beats, &QTimer::timeout, [&] {
        screenBenchClock() += 100;
        if (beat % 3 == 0) {
            const double price = benchMid + 20 + 15 * std::sin(double(beat) / 300);
            btc.trade(AggTrade{screen->btcEngine().symbol(), price, 0.01, screenBenchClock(), beat % 2 == 0});
            eth.trade(AggTrade{screen->ethEngine().symbol(), price, 0.01, screenBenchClock(), beat % 2 == 0});
        }
        ++beat;
        btc.snapshot();
        eth.snapshot();
        vp.updateViewportOnNewTick(view_compute::latestMs(screen->btcEngine(), screenBenchClock()));
        screen->refreshNow();
    });
    for (auto _ : state) {
        // The script: 1,800 pointer moves 1/60 s apart, in cycles of three seconds.
        const QPoint origin = chart->mapToGlobal(QPoint(chart->width() / 2, chart->height() / 2));
        QStringList script{QStringLiteral("mousemove"), QString::number(origin.x()), QString::number(origin.y())};
        int x = origin.x();
        int y = origin.y();
        for (int step = 0; step < 1800; ++step) {
            const int phase = step % 180;
            const int cycle = step / 180;
            if (phase == 0)
                script << QStringLiteral("mousedown") << QStringLiteral("1");
            if (phase < 120) {
                x += cycle % 2 == 0 ? 4 : -4; // a drag into the past and back
                y += phase % 2 == 0 ? 1 : -1;
            } else {
                if (phase == 120)
                    script << QStringLiteral("mouseup") << QStringLiteral("1");
                x += phase % 2 == 0 ? 7 : -5;
                y += phase % 3 == 0 ? 5 : -2;
                if (phase % 15 == 0)
                    script << QStringLiteral("click") << (cycle % 2 == 0 ? QStringLiteral("5") : QStringLiteral("4"));
            }
            script << QStringLiteral("mousemove") << QString::number(x) << QString::number(y) << QStringLiteral("sleep")
                   << QStringLiteral("0.0166");
        }
        script << QStringLiteral("mouseup") << QStringLiteral("1");
        QProcess xdotool;
        const qint64 paintsBefore = chart->paintEventCount();
        const int refreshesBefore = screen->refreshCount();
        PointerCount pointer;
        chart->installEventFilter(&pointer);
        beats.start(100);
        QElapsedTimer clock;
        clock.start();
        xdotool.start(QStringLiteral("xdotool"), script);
        QEventLoop loop;
        QObject::connect(&xdotool, &QProcess::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
        const double seconds = double(clock.elapsed()) / 1000;
        beats.stop();
        const qint64 paints = chart->paintEventCount() - paintsBefore;
        chart->removeEventFilter(&pointer);
        state.counters["pointer_events"] = double(pointer.moves);
        state.counters["refreshes"] = double(screen->refreshCount() - refreshesBefore);
        state.counters["seconds"] = seconds;
        state.counters["frames"] = double(paints);
        state.counters["frames_per_s"] = seconds > 0 ? double(paints) / seconds : 0;
        state.counters["beats"] = double(beat);
        state.counters["window_min_end"] = double(vp.windowSizeMs) / 60'000;
    }
    screenBenchClock() = benchNow;
}
BENCHMARK(PanZoomFramesOnTheWindowSystem)
    ->ArgNames({"chart_only"})
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

void WholeFrameWithEveryPanel(benchmark::State &state) {
    const auto screen = fullScreen(state);
    if (!screen)
        return;
    for (OrderflowEngine *engine : {&screen->btcEngine(), &screen->ethEngine()}) {
        OrderflowEngineTestProbe probe{*engine};
        for (int i = 0; i < 50; ++i)
            probe.addInsight(StructuredInsight{
                InsightType(i % 5), 50 + i % 50,
                QStringLiteral("Insight %1 with a text long enough for two lines").arg(i), benchNow - (50 - i) * 2000});
    }
    screen->_updateSetting([](const DepthMapSettings &old) {
        DepthMapSettings::Changes c;
        c.showTradingPanel = true;
        c.showAiPanel = true;
        c.showDom = true;
        c.showVolumeProfile = true;
        c.showCvd = true;
        c.showCvdGauge = true;
        return old.copyWith(c);
    });
    screen->show();
    screen->refreshNow();
    QCoreApplication::processEvents();
    DepthMapViewportController &vp = screen->viewport();
    vp.windowSizeMs = state.range(0) * 60'000;
    vp.goLive(view_compute::latestMs(screen->btcEngine(), benchNow));
    QImage image(screen->size(), QImage::Format_ARGB32_Premultiplied);
    screen->refreshNow();
    Floor floor = wholeFrameFloor(*screen);
    floor.area = image.rect();
    const double floorMs = floor.ms(image);
    const RatioClock clock;
    for (auto _ : state) {
        screen->chart()->dropKeptFrame();
        screen->refreshNow();
        screen->render(&image);
    }
    clock.report(state, floorMs);
    for (DepthMapSlot slot : {DepthMapSlot::TradingPanel, DepthMapSlot::VolumeProfile, DepthMapSlot::CvdPanel,
                              DepthMapSlot::CvdGauge, DepthMapSlot::Dom, DepthMapSlot::InsightPanel})
        if (!screen->frame()->slotWidget(slot)->isVisible())
            state.SkipWithError("a side panel is not shown");
    state.counters["visible_columns"] = double(screen->chart()->visibleColumns().size());
}
BENCHMARK(WholeFrameWithEveryPanel)->Arg(60)->Unit(benchmark::kMillisecond);

// A pointer move over the chart with the crosshair on (the default), the screen shown at 1920 x 1080:
// the move, whatever refresh it causes and the chart's repaint, until the loop is idle again.
void PointerMoveWithCrosshair(benchmark::State &state) {
    const auto screen = fullScreen(state);
    if (!screen)
        return;
    DepthMapViewportController &vp = screen->viewport();
    vp.windowSizeMs = 60 * 60'000;
    vp.goLive(view_compute::latestMs(screen->btcEngine(), benchNow));
    screen->show();
    screen->refreshNow();
    QCoreApplication::processEvents();
    DepthMapChart *chart = screen->chart();
    if (!screen->settings().crosshairEnabled || !chart->isVisible()) {
        state.SkipWithError("no crosshair");
        return;
    }
    // The floor: the pixels of the crosshair's lines and labels, where it was and where it is.
    QImage scratch(chart->size(), QImage::Format_ARGB32_Premultiplied);
    const QRegion area = DepthMapChart::crosshairArea(QPointF(600, 300), chart->size()) +
                         DepthMapChart::crosshairArea(QPointF(637, 353), chart->size());
    double floorMs = 0;
    for (const QRect &r : area)
        floorMs += Floor{r.intersected(scratch.rect()), {}}.ms(scratch, 20);
    int step = 0;
    const RatioClock clock;
    for (auto _ : state) {
        const QPointF at(200 + (step * 37) % 1200, 150 + (step * 53) % 600);
        ++step;
        QMouseEvent move(QEvent::MouseMove, at, chart->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(chart, &move);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    clock.report(state, floorMs);
    if (screen->currentView().crosshair != QPointF(200 + ((step - 1) * 37) % 1200, 150 + ((step - 1) * 53) % 600))
        state.SkipWithError("the crosshair did not follow");
}
BENCHMARK(PointerMoveWithCrosshair)->Unit(benchmark::kMillisecond);

// One 100 ms beat of the live pipeline with the screen open and both engines at their caps: a column
// on each engine, a trade on each, the clock on by 100 ms and the screen's beat (viewport, view,
// toolbar, the chart's inputs), without the paint, which the frame benchmarks measure.
void LiveBeatWithFullEngines(benchmark::State &state) {
    const auto screen = fullScreen(state);
    if (!screen)
        return;
    DepthMapViewportController &vp = screen->viewport();
    vp.windowSizeMs = state.range(0) * 60'000;
    vp.goLive(view_compute::latestMs(screen->btcEngine(), benchNow));
    OrderflowEngineTestProbe btc{screen->btcEngine()};
    OrderflowEngineTestProbe eth{screen->ethEngine()};
    qint64 beat = 0;
    // The floor: the levels of one new column read (the beat paints nothing).
    QImage scratch(1, 1, QImage::Format_ARGB32_Premultiplied);
    screen->refreshNow();
    const double floorMs = Floor{QRect(0, 0, 1, 1), {&screen->chart()->visibleColumns().back()}}.ms(scratch, 1000);
    const RatioClock clock;
    for (auto _ : state) {
        screenBenchClock() += 100;
        const double price = benchMid + 20 * std::sin(double(beat) / 300);
        const bool sell = beat++ % 2 == 0;
        btc.trade(AggTrade{screen->btcEngine().symbol(), price, 0.02, screenBenchClock(), sell});
        eth.trade(AggTrade{screen->ethEngine().symbol(), price, 0.02, screenBenchClock(), sell});
        btc.snapshot();
        eth.snapshot();
        vp.updateViewportOnNewTick(view_compute::latestMs(screen->btcEngine(), screenBenchClock()));
        screen->refreshNow();
    }
    clock.report(state, floorMs);
    screenBenchClock() = benchNow;
    state.counters["visible_columns"] = double(screen->chart()->visibleColumns().size());
    state.counters["trades"] = double(screen->chart()->layerTrades().size());
}
BENCHMARK(LiveBeatWithFullEngines)->Arg(240)->Arg(60)->Unit(benchmark::kMillisecond);

// Resident memory of the process, in MB.
double residentMb() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(getpagesize()) / (1024.0 * 1024.0) : 0;
}

// The bytes the allocator has handed out and not had back, in MB: what the program holds, apart
// from the pages the allocator keeps after a free.
double heapInUseMb() {
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

// The time this thread has run, in ms.
double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// One beat of live data at the stand-in's rate on both engines: a depth difference every 100 ms
// (a few levels of the book change), a trade every 300 ms, a column per beat.
struct LiveFeed {
    OrderflowEngine &engine;
    qint64 lastId = 1;
    qint64 beat = 0;

    void step(qint64 now) {
        OrderflowEngineTestProbe probe{engine};
        DepthUpdate diff;
        diff.symbol = engine.symbol();
        diff.firstUpdateId = lastId + 1;
        diff.finalUpdateId = lastId + 2;
        diff.previousUpdateId = lastId;
        lastId += 2;
        for (int k = 0; k < 5; ++k) {
            const int level = int((beat * 7 + k * 13) % 40);
            const double quantity = 1 + double((beat + k) % 9);
            diff.bids.emplace_back(benchMid - 0.5 * (level + 1), quantity);
            diff.asks.emplace_back(benchMid + 0.5 * (level + 1), quantity);
        }
        probe.depth(diff);
        if (beat % 3 == 0)
            probe.trade(AggTrade{engine.symbol(), benchMid + 20 * std::sin(double(beat) / 600) + 0.5 * double(beat % 5),
                                 0.01 + 0.001 * double(beat % 50), now, beat % 2 == 0});
        probe.snapshot();
        ++beat;
    }
};

// Both engines at their caps (an hour of the feed below), then ten minutes of live data on the
// simulated clock through both engines and the screen's 100 ms refresh, a frame painted every fifth beat. Goals:
// resident memory within 5 MB of where it started, the last minute's frame time (median, on the thread's clock) within
// 10 % of the first minute's.
void SoakTenMinutesAtCaps(benchmark::State &state) {
    // The caps are reached through the same feed, an hour of it, so that the first minute measured
    // shows the same kind of book and tape as the last.
    const auto screen = startedScreen(state);
    if (!screen)
        return;
    LiveFeed btc{screen->btcEngine()};
    LiveFeed eth{screen->ethEngine()};
    screenBenchClock() = benchStart;
    for (OrderflowEngine *engine : {&screen->btcEngine(), &screen->ethEngine()}) {
        OrderflowEngineTestProbe probe{*engine};
        engine->setCandleInterval(std::chrono::minutes(1));
        probe.book().applySnapshot(benchBook());
    }
    for (std::size_t i = 0; i < OrderflowEngine::columnCap; ++i) {
        screenBenchClock() += 100;
        btc.step(screenBenchClock());
        eth.step(screenBenchClock());
    }
    if (screen->btcEngine().columns().size() < OrderflowEngine::columnCap ||
        screen->btcEngine().trades().size() < OrderflowEngine::tradeCap) {
        state.SkipWithError("the engines did not reach their caps");
        return;
    }
    DepthMapViewportController &vp = screen->viewport();
    vp.windowSizeMs = 60 * 60'000;
    vp.goLive(view_compute::latestMs(screen->btcEngine(), screenBenchClock()));
    screen->refreshNow();
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    constexpr int beats = 6000;
    constexpr int beatsPerMinute = 600;
    for (auto _ : state) {
        // A minute first, so that the buffers and the tables settle before the figures start.
        // Each minute's frames by their median time on this thread's own clock: a frame the machine
        // interrupted, or a slice of it another process took, says nothing about the screen.
        const auto median = [](std::vector<double> &v) {
            if (v.empty())
                return 0.0;
            std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
            return v[v.size() / 2];
        };
        const auto run = [&](int count, double *firstMs, double *lastMs) {
            std::vector<double> first, last;
            for (int b = 0; b < count; ++b) {
                screenBenchClock() += 100;
                btc.step(screenBenchClock());
                eth.step(screenBenchClock());
                vp.updateViewportOnNewTick(view_compute::latestMs(screen->btcEngine(), screenBenchClock()));
                screen->refreshNow();
                // What the engines and the screen posted for later, as the running program's loop would.
                QCoreApplication::processEvents();
                if (b % 5 != 0)
                    continue;
                const double start = threadCpuMs();
                QPainter painter(&image);
                screen->chart()->paintLayers(painter, QSizeF(image.size()));
                painter.end();
                const double ms = threadCpuMs() - start;
                if (b < beatsPerMinute)
                    first.push_back(ms);
                else if (b >= count - beatsPerMinute)
                    last.push_back(ms);
            }
            if (firstMs)
                *firstMs = median(first);
            if (lastMs)
                *lastMs = median(last);
        };
        run(beatsPerMinute, nullptr, nullptr);
        const double startMb = residentMb();
        const double startHeapMb = heapInUseMb();
        double firstMs = 0, lastMs = 0;
        run(beats, &firstMs, &lastMs);
        const double endMb = residentMb();
        state.counters["rss_start_mb"] = startMb;
        state.counters["rss_growth_mb"] = endMb - startMb;
        state.counters["heap_growth_mb"] = heapInUseMb() - startHeapMb;
        state.counters["frame_first_min_ms"] = firstMs;
        state.counters["frame_last_min_ms"] = lastMs;
        state.counters["frame_change_pct"] = firstMs > 0 ? (lastMs - firstMs) / firstMs * 100 : 0;
    }
    screenBenchClock() = benchNow;
}
BENCHMARK(SoakTenMinutesAtCaps)->Iterations(1)->Unit(benchmark::kSecond);

// Resident memory from an empty start through the live feed until past the history caps (the
// columns' 36,000 at one a beat fill in an hour; the trades' 5,000 at one every 300 ms in 25 minutes),
// sampled every ten simulated minutes, a frame painted every fifth beat: it grows while the lists
// fill and stays flat after. Counters rss_mb_at_<minutes>.
void MemoryFromEmptyPastTheCaps(benchmark::State &state) {
    const auto screen = startedScreen(state);
    if (!screen)
        return;
    LiveFeed btc{screen->btcEngine()};
    LiveFeed eth{screen->ethEngine()};
    screenBenchClock() = benchStart;
    for (OrderflowEngine *engine : {&screen->btcEngine(), &screen->ethEngine()}) {
        OrderflowEngineTestProbe probe{*engine};
        engine->setCandleInterval(std::chrono::minutes(1));
        probe.book().applySnapshot(benchBook());
    }
    DepthMapViewportController &vp = screen->viewport();
    vp.windowSizeMs = 60 * 60'000;
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        state.counters["rss_mb_at_0"] = residentMb();
        state.counters["heap_mb_at_0"] = heapInUseMb();
        for (int minute = 1; minute <= 90; ++minute) {
            for (int b = 0; b < 600; ++b) {
                screenBenchClock() += 100;
                btc.step(screenBenchClock());
                eth.step(screenBenchClock());
                if (minute == 1 && b == 0)
                    vp.goLive(view_compute::latestMs(screen->btcEngine(), screenBenchClock()));
                vp.updateViewportOnNewTick(view_compute::latestMs(screen->btcEngine(), screenBenchClock()));
                screen->refreshNow();
                QCoreApplication::processEvents();
                if (b % 5 == 0) {
                    QPainter painter(&image);
                    screen->chart()->paintLayers(painter, QSizeF(image.size()));
                }
            }
            if (minute % 10 == 0) {
                state.counters["rss_mb_at_" + std::to_string(minute)] = residentMb();
                state.counters["heap_mb_at_" + std::to_string(minute)] = heapInUseMb();
            }
        }
        state.counters["columns"] = double(screen->btcEngine().columns().size());
        state.counters["trades"] = double(screen->btcEngine().trades().size());
    }
    screenBenchClock() = benchNow;
}
BENCHMARK(MemoryFromEmptyPastTheCaps)->Iterations(1)->Unit(benchmark::kSecond);

// Resident memory before a screen opens, with both engines at their caps, and after it is closed.
// Goal: within 10 MB of where it was before it opened. A first visit opens and closes before, so
// that what the process sets up once (fonts, the painters' fixed tables) is not counted.
void CloseReleasesTheEngines(benchmark::State &state) {
    for (int visit = 0; visit < 2; ++visit) {
        const double beforeMb = residentMb();
        double openMb = 0;
        {
            auto screen = fullScreen(state);
            if (!screen)
                return;
            QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
            QPainter painter(&image);
            screen->chart()->paintLayers(painter, QSizeF(image.size()));
            painter.end();
            openMb = residentMb();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        const double afterMb = residentMb();
        state.counters["rss_before_mb"] = beforeMb;
        state.counters["rss_open_mb"] = openMb;
        state.counters["rss_after_mb"] = afterMb;
        state.counters["rss_left_mb"] = afterMb - beforeMb;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(residentMb());
}
BENCHMARK(CloseReleasesTheEngines)->Iterations(1)->Unit(benchmark::kMillisecond);

void WheelStepWithFullEngines(benchmark::State &state) {
    const auto screen = fullScreen(state);
    if (!screen)
        return;
    DepthMapChart *chart = screen->chart();
    const QPointF at(400, 300);
    bool down = false;
    for (auto _ : state) {
        // Alternating, so that the width never settles on a bound.
        QWheelEvent event(at, at, QPoint(), QPoint(0, down ? -120 : 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        down = !down;
        QApplication::sendEvent(chart, &event);
        screen->refreshNow();
    }
    state.counters["candle_width"] = screen->candleWidth();
}
BENCHMARK(WheelStepWithFullEngines)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    QStandardPaths::setTestModeEnabled(true);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The cases under the window system's frame rate goal set QT_QPA_PLATFORM=xcb.
    QApplication app(argc, argv);
    QTemporaryDir store;
    Preferences::useDirectory(store.path());
    Clock::setForTesting([] { return screenBenchClock(); });
    const Log::Sink previous = Log::setSink([](const QString &) {});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Log::setSink(previous);
    return 0;
}
