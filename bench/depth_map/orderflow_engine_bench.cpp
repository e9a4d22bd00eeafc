#include "core/clock.h"
#include "core/log.h"
#include "engine_test_support.h"
#include "features/depth_map/data/binance_ws_service.h"
#include "features/depth_map/domain/orderflow_engine.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <malloc.h>

using namespace depth_map;
using namespace std::chrono_literals;

namespace {

constexpr double engineMid = 60000;
constexpr qint64 engineStart = 1'700'000'000'000;

qint64 &benchClock() {
    static qint64 now = engineStart;
    return now;
}

// A full synced book (1000 levels a side, no walls, balanced) so that every detector runs and finds nothing.
DepthSnapshot fullBook() {
    DepthSnapshot s;
    s.lastUpdateId = 1;
    for (int i = 0; i < 1000; ++i) {
        s.bids.emplace_back(engineMid - 0.5 * (i + 1), 1 + i % 5);
        s.asks.emplace_back(engineMid + 0.5 * (i + 1), 1 + i % 5);
    }
    return s;
}

// Trades in distinct buckets, buys and sells taking turns, small quantities.
AggTrade liveTrade(qint64 i) {
    return AggTrade{"BTCUSDT", engineMid + double(i % 40) * 10, 0.01 * double(1 + i % 9), engineStart + i * 20,
                    i % 2 == 1};
}

// An engine with every list at its cap.
struct FullEngine {
    BinanceWsService client;
    OrderflowEngine engine{QStringLiteral("BTCUSDT"), client};
    OrderflowEngineTestProbe probe{engine};
    qint64 trades = 0;

    FullEngine() {
        probe.book().applySnapshot(fullBook());
        for (std::size_t i = 0; i < OrderflowEngine::columnCap; ++i) {
            benchClock() = engineStart + qint64(i) * 100;
            probe.snapshot();
        }
        for (std::size_t i = 0; i < OrderflowEngine::bboCap; ++i)
            probe.depth(DepthUpdate{"BTCUSDT", 0, 0, {}, {}, {}});
        // Trades 5 s apart fill the bars and footprint candles, then 10,000 more the delta history.
        for (qint64 i = 0; i < 3600; ++i)
            probe.trade(AggTrade{"BTCUSDT", engineMid + double(i % 40) * 10, 0.01, engineStart - 20'000'000 + i * 5'000,
                                 i % 2 == 1});
        for (; trades < 10'000; ++trades)
            probe.trade(liveTrade(trades));
        // Fifty insights, two seconds apart.
        for (int i = 0; i < 50; ++i) {
            benchClock() += 2000;
            probe.trade(AggTrade{"BTCUSDT", engineMid + i * 10, 2 + i * 0.001, engineStart + trades * 20, false});
            ++trades;
        }
    }
};

void ColumnSnapshotWithPersistence(benchmark::State &state) {
    FullEngine full;
    for (auto _ : state) {
        benchClock() += 100;
        full.probe.snapshot();
    }
    if (full.engine.columns().size() != OrderflowEngine::columnCap || full.engine.columns().back().levels.size() != 100)
        state.SkipWithError("the column list is not full");
}
BENCHMARK(ColumnSnapshotWithPersistence)->Unit(benchmark::kMicrosecond);

void LiveTradeThroughEveryStep(benchmark::State &state) {
    FullEngine full;
    for (auto _ : state) {
        benchClock() += 20;
        full.probe.trade(liveTrade(full.trades++));
    }
    if (full.engine.trades().size() != OrderflowEngine::tradeCap)
        state.SkipWithError("the trade list is not full");
}
BENCHMARK(LiveTradeThroughEveryStep)->Unit(benchmark::kMicrosecond);

void FullRecomputeOverKeptTrades(benchmark::State &state) {
    FullEngine full;
    // Each rebuild logs its lines; the console is not what is measured.
    const Log::Sink previous = Log::setSink([](const QString &) {});
    bool minute = false;
    for (auto _ : state) {
        minute = !minute;
        full.engine.setCandleInterval(minute ? 60s : 180s);
    }
    Log::setSink(previous);
    if (full.engine.cvdHistory().size() != OrderflowEngine::tradeCap)
        state.SkipWithError("the rebuild did not replay the kept trades");
}
BENCHMARK(FullRecomputeOverKeptTrades)->Unit(benchmark::kMillisecond);

// What one engine at its caps holds on the heap, against the display estimate of 48 B a column plus
// 24 B a level (36,000 × 2,448 B).
void MemoryAtCaps(benchmark::State &state) {
    for (auto _ : state) {
        const std::size_t before = mallinfo2().uordblks;
        auto full = std::make_unique<FullEngine>();
        const std::size_t after = mallinfo2().uordblks;
        const double bytes = double(after - before);
        const double estimate = double(OrderflowEngine::columnCap) * (100 * 24 + 48);
        state.counters["allocated_MB"] = bytes / 1e6;
        state.counters["estimate_MB"] = estimate / 1e6;
        state.counters["estimated_KB_shown"] = double(full->engine.estimatedMemoryKb());
        if (bytes > estimate)
            state.SkipWithError("one engine at its caps holds more than the estimate");
    }
}
BENCHMARK(MemoryAtCaps)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    Clock::setForTesting([] { return benchClock(); });
    const Log::Sink previous = Log::setSink([](const QString &) {});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Log::setSink(previous);
    return 0;
}
