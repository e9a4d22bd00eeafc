// The three side-panel painters of one build together: the volume profile (280 px beside a full-HD
// chart) over the 5,000 kept trades, the volume-delta strip (the width under chart and profile)
// and its gauge (280 x 100) over the 10,000 kept delta points. Goal: at most 5 ms for the three, so
// they fit the 100 ms beat beside the heat map and its layers. The gauge's glow is blurred once per
// look; the second case repaints a gauge whose delta moves on every frame.
//
// The order-book ladder with both sides full (18 of 1,000 levels a side, 190 x 742): the rows read
// from the book and painted (goal 2 ms, as it repaints at every beat of the screen).

#include "features/depth_map/data/models/synced_orderbook.h"
#include "features/depth_map/presentation/cqc_painter.h"
#include "features/depth_map/presentation/cvd_gauge_painter.h"
#include "features/depth_map/presentation/cvd_painter.h"
#include "features/depth_map/presentation/dom_panel.h"
#include "side_panels_fixture.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

using namespace depth_map;
using namespace depth_map::fixture;

namespace {

struct Panels {
    CappedList<AggTrade> trades = panelsTrades();
    CappedList<PricePoint> delta = panelsDelta();
    QImage profile{280, 1080 - 36 - 28 - 100 - 20, QImage::Format_ARGB32_Premultiplied};
    QImage strip{1920 - 190 - 280 - 64, 100 - 24, QImage::Format_ARGB32_Premultiplied};
    QImage gauge{280, 100, QImage::Format_ARGB32_Premultiplied};

    void paintProfile(const DepthMapView &view) {
        profile.fill(Qt::black);
        QPainter painter(&profile);
        CqcPainter(trades, view, trades.back().price).paint(painter, QSizeF(profile.size()));
        painter.end();
        benchmark::DoNotOptimize(profile.constBits());
    }
    void paintStrip(const DepthMapView &view) {
        strip.fill(Qt::black);
        QPainter painter(&strip);
        CvdPainter(delta, view).paint(painter, QSizeF(strip.size()));
        painter.end();
        benchmark::DoNotOptimize(strip.constBits());
    }
    void paintGauge() {
        gauge.fill(Qt::black);
        QPainter painter(&gauge);
        CvdGaugePainter(delta).paint(painter, QSizeF(gauge.size()));
        painter.end();
        benchmark::DoNotOptimize(gauge.constBits());
    }
    void paint(const DepthMapView &view) {
        paintProfile(view);
        paintStrip(view);
        paintGauge();
    }
};

void SidePanelsSteadyDelta(benchmark::State &state) {
    Panels panels;
    const DepthMapView view = panelsView();
    for (auto _ : state)
        panels.paint(view);
}

// Every frame a new delta point at a new extreme, so the gauge's glow is blurred anew each time.
void SidePanelsMovingDelta(benchmark::State &state) {
    Panels panels;
    const DepthMapView view = panelsView();
    qint64 time = panelsNowMs;
    double value = panels.delta.back().value;
    for (auto _ : state) {
        value += 7.3;
        panels.delta.append(PricePoint{++time, value});
        panels.paint(view);
    }
}

// Each painter alone, to see where the time goes.
void SidePanelsProfileAlone(benchmark::State &state) {
    Panels panels;
    const DepthMapView view = panelsView();
    for (auto _ : state)
        panels.paintProfile(view);
}
void SidePanelsStripAlone(benchmark::State &state) {
    Panels panels;
    const DepthMapView view = panelsView();
    for (auto _ : state)
        panels.paintStrip(view);
}
void SidePanelsMovingGaugeAlone(benchmark::State &state) {
    Panels panels;
    double value = panels.delta.back().value;
    qint64 time = panelsNowMs;
    for (auto _ : state) {
        value += 7.3;
        panels.delta.append(PricePoint{++time, value});
        panels.paintGauge();
    }
}

void DomLadderFullSides(benchmark::State &state) {
    DepthSnapshot snapshot;
    snapshot.lastUpdateId = 1;
    for (int i = 0; i < 1000; ++i) {
        snapshot.bids.emplace_back(100000 - 0.1 * (i + 1), 0.002 + (i * 37 % 101) * 0.31);
        snapshot.asks.emplace_back(100000 + 0.1 * (i + 1), 0.003 + (i * 53 % 97) * 0.29);
    }
    SyncedOrderbook book;
    book.applySnapshot(snapshot);
    QImage rows(190, 742, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        const DomPanel::Ladder ladder = DomPanel::ladderOf(book);
        rows.fill(Qt::black);
        QPainter painter(&rows);
        DomPanel::paintRows(painter, ladder, rows.width());
        painter.end();
        benchmark::DoNotOptimize(rows.constBits());
    }
}

BENCHMARK(SidePanelsSteadyDelta)->Unit(benchmark::kMillisecond);
BENCHMARK(SidePanelsMovingDelta)->Unit(benchmark::kMillisecond);
BENCHMARK(SidePanelsProfileAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(SidePanelsStripAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(SidePanelsMovingGaugeAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(DomLadderFullSides)->Unit(benchmark::kMicrosecond);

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
