/*
 * Times three stages of the depth-map data path apart from each other and without a network:
 * parsing a depth message and applying it to a synced book, bringing a book into sync from earlier
 * diffs and a snapshot, and rebuilding candles from klines and trades. The input is synthetic and
 * prepared before each timed loop. The book cases depend on update ids that follow on from one
 * another, and they report an error if the book ends up out of sync.
 */
#include "core/log.h"
#include "features/depth_map/data/binance_ws_service.h"
#include "features/depth_map/data/models/synced_orderbook.h"
#include "features/depth_map/domain/candle_aggregator.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

using namespace depth_map;

namespace {

// Bids start at mid and go down, asks start one tick above it and go up, so the two sides do not
// cross: 43000.0 against 43000.1.
constexpr double tick = 0.1;
constexpr double mid = 43000;

// Builds levels from the best price outward; the sign of step picks the side. side(3, 43000, -0.1)
// gives 43000, 42999.9 and 42999.8 with quantities 1, 2 and 3. Quantities cycle through 1 to 7 and
// are never zero.
PriceLevels side(int count, double from, double step) {
    PriceLevels levels;
    for (int i = 0; i < count; ++i)
        levels.emplace_back(from + i * step, 1 + i % 7);
    return levels;
}

// A depth message of 10 bid and 10 ask changes inside the book, as the exchange sends them (decimal text).
QString depthMessage() {
    QJsonArray bids;
    QJsonArray asks;
    // Changes lie three ticks apart, bids from 43000.0 down to 42997.3, well inside a book of
    // 1,000 levels. No quantity is zero, which would mean removing the level, so the book should
    // keep its size.
    for (int i = 0; i < 10; ++i) {
        bids.append(QJsonArray{QString::number(mid - i * 3 * tick, 'f', 1), QString::number(0.5 + i, 'f', 3)});
        asks.append(QJsonArray{QString::number(mid + tick + i * 3 * tick, 'f', 1), QString::number(1.5 + i, 'f', 3)});
    }
    const QJsonObject data{{"e", "depthUpdate"},
                           {"E", qint64(1700000000000)},
                           {"T", qint64(1700000000000)},
                           {"s", "BTCUSDT"},
                           {"U", 1000},
                           {"u", 1002},
                           {"pu", 999},
                           {"b", bids},
                           {"a", asks}};
    return QString::fromUtf8(
        QJsonDocument(QJsonObject{{"stream", "btcusdt@depth@100ms"}, {"data", data}}).toJson(QJsonDocument::Compact));
}

void ParseAndApplyDiff(benchmark::State &state) {
    SyncedOrderbook book;
    book.applySnapshot(DepthSnapshot{999, side(1000, mid, -tick), side(1000, mid + tick, tick)});
    const QString text = depthMessage();
    qint64 id = 999;
    for (auto _ : state) {
        auto message = BinanceWsService::parseMessage(text);
        DepthUpdate &update = std::get<DepthUpdate>(message);
        // The same text is parsed every time, so its ids are replaced to continue the chain: 1000
        // to 1002 after 999, then 1003 to 1005 after 1002. With the ids of the text, the second
        // pass would no longer follow the first.
        update.firstUpdateId = id + 1;
        update.previousUpdateId = id;
        update.finalUpdateId = id + 3;
        id += 3;
        benchmark::DoNotOptimize(book.processUpdate(update));
    }
    if (!book.synced() || book.bids().size() != 1000)
        state.SkipWithError("the book lost its sync");
}
BENCHMARK(ParseAndApplyDiff)->Unit(benchmark::kMicrosecond);

void SnapshotWithBufferedDiffs(benchmark::State &state) {
    const DepthSnapshot snapshot{10'000, side(1000, mid, -tick), side(1000, mid + tick, tick)};
    std::vector<DepthUpdate> diffs;
    for (int i = 0; i < 50; ++i) {
        // Each diff spans three ids. The first three end at 9,998 or earlier, before the
        // snapshot's 10,000; the fourth covers 9,999 to 10,001 and so bridges it, and the other 46
        // follow without a gap.
        const qint64 first = 9'990 + i * 3;
        diffs.push_back(DepthUpdate{"BTCUSDT", first, first + 2, first - 1, side(10, mid - i * tick, -tick),
                                    side(10, mid + tick + i * tick, tick)});
    }
    for (auto _ : state) {
        // A fresh book each time, since the case is about diffs that come in before any snapshot.
        // Its construction is part of the time.
        SyncedOrderbook book;
        for (const DepthUpdate &diff : diffs)
            book.processUpdate(diff);
        book.applySnapshot(snapshot);
        benchmark::DoNotOptimize(book.lastUpdateId());
        if (!book.synced())
            state.SkipWithError("the snapshot did not sync");
    }
}
BENCHMARK(SnapshotWithBufferedDiffs)->Unit(benchmark::kMillisecond);

void RebuildCandles(benchmark::State &state) {
    // Integer division rounds down to a whole minute, here 1,699,999,980,000, so the klines open
    // on minute boundaries.
    constexpr qint64 start = 1'700'000'000'000 / 60'000 * 60'000;
    std::vector<BinanceKline> klines;
    for (int i = 0; i < 240; ++i)
        klines.push_back(BinanceKline{start + i * 60'000LL, mid, mid + 5, mid - 5, mid + 1, 100, 900, 55});
    // One trade a second from minute 200: the first 2,400 fall within the 240 klines and the other
    // 2,600 after them, so the rebuild meets both cases.
    std::vector<AggTrade> trades;
    // The last hour of trades: the newer part lies after the klines.
    for (int i = 0; i < 5000; ++i)
        trades.push_back(AggTrade{"BTCUSDT", mid + (i % 50) * tick, 0.01 * (1 + i % 9),
                                  start + 200 * 60'000LL + i * 1'000LL, i % 2 == 0});
    CandleAggregator candles(60'000);
    candles.setKlines1m(klines);
    // Each rebuild logs one line; the console is not what is measured.
    const Log::Sink previous = Log::setSink([](const QString &) {});
    for (auto _ : state) {
        candles.rebuild(60'000, trades);
        benchmark::DoNotOptimize(candles.sortedCandles());
    }
    // The sink is set for the whole process, so the earlier one is put back for whatever logs
    // next.
    Log::setSink(previous);
}
BENCHMARK(RebuildCandles)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
