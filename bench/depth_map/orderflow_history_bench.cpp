// The heat-map's history loads, per step that runs between two frames: one stored batch of 500
// snapshots × 100 levels mapped from its rows and turned into columns (goal 16 ms, the spacing of
// the background batches), and the exchange's 10,000 trades merged into the kept trades with the
// recompute that follows (goal 16 ms).
#include "core/clock.h"
#include "core/log.h"
#include "engine_test_support.h"
#include "features/depth_map/data/binance_ws_service.h"
#include "features/depth_map/data/market_data_service.h"
#include "features/depth_map/domain/orderflow_engine.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>

#include <benchmark/benchmark.h>

#include <optional>

using namespace depth_map;

namespace {

constexpr qint64 benchNow = 1'700'000'000'000;

// Rows as the back end answers them: the body parsed, prices and quantities as JSON numbers.
QList<QJsonObject> snapshotRows() {
    QJsonArray rows;
    for (int i = 0; i < MarketDataService::snapshotLimit; ++i) {
        QJsonArray bids, asks;
        for (int k = 0; k < 50; ++k) {
            bids.append(QJsonArray{60000.0 - k - (i % 7), 0.1 + 0.01 * k});
            asks.append(QJsonArray{60001.0 + k - (i % 7), 0.2 + 0.01 * k});
        }
        rows.append(
            QJsonObject{{"timestamp", benchNow - i * 1000}, {"symbol", "BTCUSDT"}, {"bids", bids}, {"asks", asks}});
    }
    QList<QJsonObject> out;
    for (const QJsonValue &row : QJsonDocument::fromJson(QJsonDocument(rows).toJson()).array())
        out.append(row.toObject());
    return out;
}

void StoredSnapshotBatchMappedAndProcessed(benchmark::State &state) {
    const QList<QJsonObject> rows = snapshotRows();
    BinanceWsService client;
    OrderflowEngine engine(QStringLiteral("BTCUSDT"), client);
    OrderflowEngineTestProbe probe{engine};
    for (auto _ : state) {
        std::vector<OrderbookSnapshot> batch;
        batch.reserve(std::size_t(rows.size()));
        for (const QJsonObject &row : rows)
            batch.push_back(MarketDataService::snapshotFromRow(row));
        std::stable_sort(batch.begin(), batch.end(), [](const auto &a, const auto &b) { return a.time > b.time; });
        probe.processSnapshotBatch(batch, true);
        benchmark::DoNotOptimize(engine.columns().size());
        state.PauseTiming();
        probe.clearColumns();
        state.ResumeTiming();
    }
}
BENCHMARK(StoredSnapshotBatchMappedAndProcessed)->Unit(benchmark::kMillisecond);

// 5,000 kept stored trades, the newest of them inside the last four hours, and the exchange's 10,000.
void ExchangeTradesMergedAndRecomputed(benchmark::State &state) {
    std::vector<AggTrade> fetched;
    for (int i = 0; i < 10000; ++i)
        fetched.push_back(AggTrade{"BTCUSDT", 60000.0 + (i % 40) * 10, 0.01 * (1 + i % 9),
                                   benchNow - OrderflowEngine::exchangeHistoryMs + 1000 + i * 1400, i % 2 == 1});
    BinanceWsService client;
    std::optional<OrderflowEngine> engine;
    for (auto _ : state) {
        state.PauseTiming();
        engine.reset();
        engine.emplace(QStringLiteral("BTCUSDT"), client);
        OrderflowEngineTestProbe probe{*engine};
        for (int i = 0; i < 5000; ++i)
            probe.addHistoryTrade(
                AggTrade{"BTCUSDT", 60000.0 + (i % 40) * 10, 0.02, benchNow - 6 * 3600 * 1000 + i * 2000, i % 3 == 0});
        state.ResumeTiming();
        probe.mergeExchangeTrades(fetched);
        benchmark::DoNotOptimize(engine->trades().size());
    }
}
BENCHMARK(ExchangeTradesMergedAndRecomputed)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    Clock::setForTesting([] { return benchNow; });
    const Log::Sink previous = Log::setSink([](const QString &) {});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Log::setSink(previous);
    return 0;
}
