// The chart at its largest window: 300 visible bars of a 1000-candle history, 13 price and
// 10 time labels, the 11 x 11 grid, on a 1920 x 1080 box. Goals from one 60 Hz frame (16 ms):
// candles and overlay painted under 4 ms, one gesture step with its refit under 1 ms, a
// repaint decision under 1 microsecond.
#include "widgets/trading_sandbox/candlestick_painter.h"
#include "widgets/trading_sandbox/mt5_candlestick_chart_v2.h"
#include "widgets/trading_sandbox/trade_levels_overlay.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>

using namespace trading_sandbox;

namespace {

QList<Candle> history(int count) {
    QList<Candle> list;
    const QDateTime first(QDate(2025, 3, 5), QTime(9, 5));
    for (int i = 0; i < count; ++i) {
        const double open = 1.1 + 0.004 * std::sin(i / 15.0) + 0.0004 * std::sin(i * 1.7);
        const double close = open + 0.0006 * std::cos(i * 0.9);
        list.append({QStringLiteral("EURUSD"), Timeframe::m5,
                     IsoTimestamp::fromDateTime(first.addSecs(i * 300).toUTC()), open, std::max(open, close) + 0.0003,
                     std::min(open, close) - 0.0003, close});
    }
    return list;
}

QList<Position> positions() {
    QList<Position> list;
    for (int i = 0; i < 10; ++i) {
        Position p;
        p.id = QString::number(i);
        p.symbol = QStringLiteral("EURUSD");
        p.side = i % 2 ? QStringLiteral("SELL") : QStringLiteral("BUY");
        p.volume = 0.1 * (i + 1);
        p.entryPrice = 1.097 + i * 0.0007;
        p.slPrice = p.entryPrice - 0.003;
        list.append(p);
    }
    return list;
}

const QList<Candle> &bars() {
    static const QList<Candle> list = history(1000);
    return list;
}

void BM_PaintCandlesAndOverlay(benchmark::State &state) {
    const QList<Candle> visible = bars().mid(700, 300);
    const MT5CandlestickPainterV2 candles(visible, QStringLiteral("EURUSD"), Timeframe::m5,
                                          QStringLiteral("Euro / US Dollar"), visible.first().openTime.toDateTime(),
                                          visible.last().openTime.toDateTime().addSecs(31 * 300), 1.094, 1.106);
    const TradeLevelsOverlay overlay(1.1012, positions(), QStringLiteral("EURUSD"), 1000, 1.106, 1.094);
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&image);
        candles.paint(painter, QSizeF(1920, 1080));
        overlay.paint(painter, QSizeF(1920, 1080));
    }
}
BENCHMARK(BM_PaintCandlesAndOverlay)->Unit(benchmark::kMillisecond);

MT5CandlestickChartV2 *chartAt300(MT5CandlestickChartV2::Inputs inputs) {
    auto *chart = new MT5CandlestickChartV2(std::move(inputs));
    chart->resize(1920, 1080);
    chart->scaleStart({900, 1030}); // on the time axis
    chart->scaleUpdate({900, 1030}, 0.1);
    chart->scaleEnd();
    return chart;
}

MT5CandlestickChartV2::Inputs benchInputs() {
    return {bars(),     QStringLiteral("EURUSD"), Timeframe::m5, QStringLiteral("Euro / US Dollar"), {}, 1.1012,
            positions()};
}

void BM_PanStep(benchmark::State &state) {
    std::unique_ptr<MT5CandlestickChartV2> chart(chartAt300(benchInputs()));
    chart->scaleStart({900, 500});
    double x = 900;
    double direction = 1;
    for (auto _ : state) {
        x += direction * 20; // a few bars each step
        if (x > 1700 || x < 100)
            direction = -direction;
        chart->scaleUpdate({x, 500}, 1);
    }
    chart->scaleEnd();
}
BENCHMARK(BM_PanStep)->Unit(benchmark::kMicrosecond);

void BM_ZoomStep(benchmark::State &state) {
    std::unique_ptr<MT5CandlestickChartV2> chart(chartAt300(benchInputs()));
    bool in = true;
    for (auto _ : state) {
        chart->scaleStart({900, 1030});
        chart->scaleUpdate({900, 1030}, in ? 3 : 0.3);
        chart->scaleEnd();
        in = !in;
    }
}
BENCHMARK(BM_ZoomStep)->Unit(benchmark::kMicrosecond);

void BM_PriceDragStep(benchmark::State &state) {
    std::unique_ptr<MT5CandlestickChartV2> chart(chartAt300(benchInputs()));
    chart->priceAxisDragStart({45, 400});
    double y = 400;
    for (auto _ : state) {
        y = y > 600 ? 300 : y + 7;
        chart->priceAxisDrag({45, y});
    }
    chart->priceAxisDragEnd();
}
BENCHMARK(BM_PriceDragStep)->Unit(benchmark::kMicrosecond);

void BM_ShouldRepaint(benchmark::State &state) {
    const QList<Candle> visible = bars().mid(700, 300);
    const MT5CandlestickPainterV2 a(visible, "EURUSD", Timeframe::m5, "", visible.first().openTime.toDateTime(),
                                    visible.last().openTime.toDateTime(), 1.094, 1.106);
    const MT5CandlestickPainterV2 b = a;
    const TradeLevelsOverlay x(1.1, positions(), "EURUSD", 1000, 1.106, 1.094);
    const TradeLevelsOverlay y = x;
    for (auto _ : state) {
        benchmark::DoNotOptimize(a.shouldRepaint(b));
        benchmark::DoNotOptimize(x.shouldRepaint(y));
    }
}
BENCHMARK(BM_ShouldRepaint)->Unit(benchmark::kNanosecond);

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
