// The chart's foreground layers (price structure, footprint, trades, candles) at 1920 x 1080 with the
// engine's lists at their caps: 5,000 trades with their price and VWAP points, 2,000 footprint candles
// and four hours of 1-minute candles. Goal: at most 15 ms for the four layers together, so that they
// and the heat map (25 ms) fit the 100 ms beat. Cases: the live hour, four hours (raw candles at full
// width, merged ones on a narrow chart), and half an hour zoomed in with footprint figures; and each
// layer alone over the live hour, to see where the time goes.

#include "features/depth_map/presentation/layer_painter.h"
#include "layers_fixture.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

using namespace depth_map;
using namespace depth_map::fixture;

namespace {

const LayersFixture &fullLists() {
    static const LayersFixture f = makeLayersFixture(240, 5000, 2000);
    return f;
}

enum LayerMask { withFootprint = 1, withTrades = 2, withCandles = 4, withAll = 7 };

void paintLayers(benchmark::State &state, const DepthMapView &view, QSize size, int mask) {
    const LayersFixture &f = fullLists();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    for (auto _ : state) {
        // As the chart makes them every build: the trades' filtered copy included (minimum size 0).
        QList<AggTrade> trades;
        trades.reserve(f.trades.size());
        for (const AggTrade &trade : f.trades)
            if (trade.quantity >= 0)
                trades.append(trade);
        QPainter painter(&image);
        LayerPainter(
            PriceStructurePainter(f.priceHistory, f.vwapHistory, f.candles, f.highestPrice, layersLowestForChart(f),
                                  view, mask & withCandles),
            mask & withFootprint ? std::optional<FootprintPainter>(FootprintPainter(f.footprint, view)) : std::nullopt,
            mask & withTrades ? std::optional<TradesLayerPainter>(TradesLayerPainter(trades, view, 1.5)) : std::nullopt,
            mask & withCandles
                ? std::optional<CandleOverlayPainter>(CandleOverlayPainter(f.candles, view, layersMinuteMs))
                : std::nullopt)
            .paint(painter, QSizeF(size));
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

DepthMapView zoomedIn() {
    DepthMapView view = fixtureView(1800000);
    const double middle = layersPrice(fixtureNowMs - 300000);
    view.priceMin = middle - 100;
    view.priceMax = middle + 100;
    return view;
}

void LayersLiveHour(benchmark::State &state) {
    paintLayers(state, fixtureView(), QSize(1920, 1080), withAll);
}
void LayersFourHours(benchmark::State &state) {
    paintLayers(state, fixtureView(14400000), QSize(1920, 1080), withAll);
}
void LayersFourHoursMerged(benchmark::State &state) {
    paintLayers(state, fixtureView(14400000), QSize(264, 1080), withAll);
}
void LayersZoomedInWithFigures(benchmark::State &state) {
    paintLayers(state, zoomedIn(), QSize(1920, 1080), withAll);
}
// One layer painter alone over the live hour.
template <typename MakePainter> void paintAlone(benchmark::State &state, MakePainter make) {
    const LayersFixture &f = fullLists();
    const DepthMapView view = fixtureView();
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    for (auto _ : state) {
        QPainter painter(&image);
        make(f, view).paint(painter, QSizeF(image.size()));
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

void PriceStructureAlone(benchmark::State &state) {
    paintAlone(state, [](const LayersFixture &f, const DepthMapView &view) {
        return PriceStructurePainter(f.priceHistory, f.vwapHistory, f.candles, f.highestPrice, layersLowestForChart(f),
                                     view, true);
    });
}
void FootprintAlone(benchmark::State &state) {
    paintAlone(state,
               [](const LayersFixture &f, const DepthMapView &view) { return FootprintPainter(f.footprint, view); });
}
void TradesAlone(benchmark::State &state) {
    paintAlone(state, [](const LayersFixture &f, const DepthMapView &view) {
        return TradesLayerPainter(f.trades, view, 1.5);
    });
}
void CandlesAlone(benchmark::State &state) {
    paintAlone(state, [](const LayersFixture &f, const DepthMapView &view) {
        return CandleOverlayPainter(f.candles, view, layersMinuteMs);
    });
}

BENCHMARK(LayersLiveHour)->Unit(benchmark::kMillisecond);
BENCHMARK(LayersFourHours)->Unit(benchmark::kMillisecond);
BENCHMARK(LayersFourHoursMerged)->Unit(benchmark::kMillisecond);
BENCHMARK(LayersZoomedInWithFigures)->Unit(benchmark::kMillisecond);
BENCHMARK(PriceStructureAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(FootprintAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(TradesAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(CandlesAlone)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
