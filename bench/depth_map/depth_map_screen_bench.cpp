// The heat-map screen's per-frame and per-movement work with both engines full (36,000 columns of
// 100 levels, 5,000 trades, four hours of one-minute candles, a synced book of 1,000 levels a side):
// - one view computation: the view, the visible columns and the forward levels (goal 1 ms);
// - one slider step: the new record, applied on both engines, the viewport synchronised and the
//   26 keys written (goal 16 ms, so that every movement fits in a frame).

#include "core/clock.h"
#include "core/log.h"
#include "core/preferences.h"
#include "engine_test_support.h"
#include "features/depth_map/data/binance_ws_service.h"
#include "features/depth_map/domain/orderflow_engine.h"
#include "features/depth_map/presentation/depth_map_screen.h"
#include "features/depth_map/presentation/depth_map_settings_panel.h"
#include "features/depth_map/presentation/depth_map_slider.h"
#include "features/depth_map/presentation/depth_map_view_compute.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSlider>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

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
void fill(OrderflowEngine &engine) {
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
        const AggTrade t{engine.symbol(), benchMid + double(i % 40), 0.01, benchStart + qint64(i) * 720, i % 2 == 0};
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
