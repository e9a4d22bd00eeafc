// The heat-map background pass (cells, grid, overlays, axes) at 1920 x 1080 over a full history of
// 36,000 columns x 100 levels. Goal: at most 25 ms per pass, so a whole build fits the 100 ms beat,
// for a 1 h and a 4 h window and a short one where every column is at least 0.8 px wide.

#include "features/depth_map/presentation/heatmap_painter.h"
#include "heatmap_fixture.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

using namespace depth_map;
using namespace depth_map::fixture;

namespace {

const HeatmapFixture &fullHistory() {
    static const HeatmapFixture f = makeHeatmapFixture(36000);
    return f;
}

void paintPass(benchmark::State &state, qint64 spanMs) {
    const HeatmapFixture &f = fullHistory();
    const DepthMapView view = fixtureView(spanMs);
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // The frame's own work: the visible columns by bisection, then the pass.
        const QList<HeatmapColumn> visible = fixtureVisible(f.columns, view);
        QPainter painter(&image);
        HeatmapPainter(visible, f.currentPrice, view, f.forward, 0, f.bbo, true, f.volumeBars, true, true, 0)
            .paint(painter, QSizeF(image.size()));
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

void HeatmapPassOneHour(benchmark::State &state) {
    paintPass(state, 3600000);
}
void HeatmapPassFourHours(benchmark::State &state) {
    paintPass(state, 14400000);
}
// Three minutes before the live edge: 0.82 px per 100 ms on the 1856 px plot.
void HeatmapPassEveryColumn(benchmark::State &state) {
    paintPass(state, 180000);
}

BENCHMARK(HeatmapPassOneHour)->Unit(benchmark::kMillisecond);
BENCHMARK(HeatmapPassFourHours)->Unit(benchmark::kMillisecond);
BENCHMARK(HeatmapPassEveryColumn)->Unit(benchmark::kMillisecond);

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
