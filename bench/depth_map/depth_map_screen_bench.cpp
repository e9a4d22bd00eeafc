// The heat-map screen's per-frame and per-movement work with both engines full (36,000 columns of
// 100 levels, 5,000 trades, four hours of one-minute candles, a synced book of 1,000 levels a side):
// - one view computation: the view, the visible columns and the forward levels (goal 1 ms);
// - one slider step: the new record, applied on both engines, the viewport synchronised and the
//   26 keys written (goal 16 ms, so that every movement fits in a frame);
// - one whole frame: the screen's refresh (view, toolbar, chart inputs) and every chart layer, the
//   footprint too, painted into a 1920 x 1080 image, at the 4 h window and at 1 h (goal 50 ms, half
//   of the 100 ms beat, leaving the loop room for the stream);
// - one wheel step on the chart with its re-zoom and the refresh of the view (goal 16 ms);
// - one whole frame with every side panel on as well (trading panel, volume profile, delta strip
//   and gauge, order-book ladder, insight cards): the refresh and the whole screen rendered into
//   a 1920 x 1080 image, at 1 h (goal 100 ms, the screen's repaint beat).

#include "core/clock.h"
#include "core/log.h"
#include "core/preferences.h"
#include "engine_test_support.h"
#include "features/depth_map/data/binance_ws_service.h"
#include "features/depth_map/domain/orderflow_engine.h"
#include "features/depth_map/presentation/depth_map_chart.h"
#include "features/depth_map/presentation/depth_map_frame.h"
#include "features/depth_map/presentation/depth_map_screen.h"
#include "features/depth_map/presentation/depth_map_settings_panel.h"
#include "features/depth_map/presentation/depth_map_slider.h"
#include "features/depth_map/presentation/depth_map_view_compute.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QSlider>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <benchmark/benchmark.h>

#include <cmath>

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

// A started screen at 1920 x 1080 with both engines full, every layer on.
std::unique_ptr<DepthMapScreen> fullScreen(benchmark::State &state) {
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
    fill(screen->btcEngine(), true);
    fill(screen->ethEngine(), true);
    screen->_updateSetting([](const DepthMapSettings &old) {
        DepthMapSettings::Changes c;
        c.showFootprint = true;
        return old.copyWith(c);
    });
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
    for (auto _ : state) {
        screen->refreshNow();
        QPainter painter(&image);
        screen->chart()->paintLayers(painter, QSizeF(image.size()));
    }
    state.counters["visible_columns"] = double(screen->chart()->visibleColumns().size());
    state.counters["trades"] = double(screen->chart()->layerTrades().size());
}
BENCHMARK(WholeFrameWithFullEngines)->Arg(240)->Arg(60)->Unit(benchmark::kMillisecond);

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
    for (auto _ : state) {
        screen->refreshNow();
        screen->render(&image);
    }
    for (DepthMapSlot slot : {DepthMapSlot::TradingPanel, DepthMapSlot::VolumeProfile, DepthMapSlot::CvdPanel,
                              DepthMapSlot::CvdGauge, DepthMapSlot::Dom, DepthMapSlot::InsightPanel})
        if (!screen->frame()->slotWidget(slot)->isVisible())
            state.SkipWithError("a side panel is not shown");
    state.counters["visible_columns"] = double(screen->chart()->visibleColumns().size());
}
BENCHMARK(WholeFrameWithEveryPanel)->Arg(60)->Unit(benchmark::kMillisecond);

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
