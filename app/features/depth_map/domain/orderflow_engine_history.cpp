// The engine's past: the recorded order-flow history read back from the back end (the newest
// batch at once, older batches in the background), and the exchange's klines and trades of the
// last four hours merged in before the live feed starts.
#include "features/depth_map/domain/orderflow_engine.h"

#include "core/clock.h"
#include "core/detached.h"
#include "core/log.h"
#include "features/depth_map/data/binance_ws_service.h"
#include "features/depth_map/data/market_data_service.h"

#include <QCoroTimer>
#include <QDateTime>
#include <QElapsedTimer>
#include <QPointer>

#include <algorithm>
#include <exception>
#include <unordered_set>
#include <variant>

namespace depth_map {

namespace {

// A batch's answer or its error, so that both batches of the initial load are awaited before
// either error is raised.
template <typename T> using Outcome = std::variant<T, std::exception_ptr>;

// Turns a throwing task into one that returns its error as a value. The task is taken by value, so
// the coroutine's frame owns it for as long as it is awaited.
template <typename T> QCoro::Task<Outcome<T>> captured(QCoro::Task<T> task) {
    try {
        T value = co_await task;
        co_return Outcome<T>(std::move(value));
    } catch (...) {
        co_return Outcome<T>(std::current_exception());
    }
}

// Moves the answer out, so each outcome can be read once. A stored error is thrown again with its
// original type, which lets the caller's handler for std::exception catch it as usual.
template <typename T> T valueOf(Outcome<T> &outcome) {
    if (auto *error = std::get_if<std::exception_ptr>(&outcome))
        std::rethrow_exception(*error);
    return std::move(std::get<T>(outcome));
}

QString localTime(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

// The batch steps read back() as the oldest record and walk in reverse to get time order, so they
// need this order. The stable sort keeps records of the same millisecond in the order they
// arrived.
template <typename Records> void sortNewestFirst(Records &records) {
    std::stable_sort(records.begin(), records.end(), [](const auto &a, const auto &b) { return a.time > b.time; });
}

} // namespace

// Equal keys must give equal hashes, so the hash mixes the same four fields that the comparison
// uses. Doubling frees the lowest bit for the side, so keys that differ in nothing but the side
// always hash differently.
std::size_t OrderflowEngine::TradeDedupeKeyHash::operator()(const TradeDedupeKey &key) const noexcept {
    std::size_t h = std::hash<qint64>()(key.time);
    h = h * 1000003u ^ std::hash<double>()(key.price);
    h = h * 1000003u ^ std::hash<double>()(key.quantity);
    return h * 2u + (key.isBuyerMaker ? 1u : 0u);
}

// Trades that agree in time, price, quantity and side count as one and the same.
OrderflowEngine::TradeDedupeKey OrderflowEngine::_tradeDedupeKey(const AggTrade &trade) {
    return TradeDedupeKey{trade.time, trade.price, trade.quantity, trade.isBuyerMaker};
}

// Loads the newest stored batch of snapshots and trades, shows it, and hands the reader to the
// background load for the older ones. Failures derived from std::exception end in the log and
// clear the loading flag. It should run before start, because the batch is appended at the end of
// the lists and sets the horizon that live trades are measured against.
QCoro::Task<> OrderflowEngine::loadFromSupabase() {
    if (_disposed)
        co_return;
    // Turns null when the engine is destroyed during a wait, which the checks after each wait
    // depend on.
    const QPointer<OrderflowEngine> self(this);
    const QString symbol = _symbol;
    _isLoadingHistory = true;
    _historyProgress = 0;
    _notifyState();
    QElapsedTimer stopwatch;
    stopwatch.start();
    std::shared_ptr<OrderflowHistoryReader> service =
        _historyReaderFactory ? _historyReaderFactory() : std::make_shared<MarketDataService>();
    QString failure;
    try {
        // QCoro tasks begin running when they are created, so both fetches are under way before
        // the first wait and take about as long as the slower one. Awaiting them one after the
        // other does not put them in sequence.
        auto snapshotBatch = captured(service->fetchSnapshotBatch(symbol, std::nullopt));
        auto tradeBatch = captured(service->fetchTradeBatch(symbol, std::nullopt));
        Outcome<std::vector<OrderbookSnapshot>> snapshotOutcome = co_await snapshotBatch;
        Outcome<std::vector<AggTrade>> tradeOutcome = co_await tradeBatch;
        if (!self || _disposed)
            co_return;
        // Errors are raised from here, after both waits. If both fetches failed, the snapshot's
        // error is the one that reaches the log.
        const std::vector<OrderbookSnapshot> snapshots = valueOf(snapshotOutcome);
        const std::vector<AggTrade> trades = valueOf(tradeOutcome);
        Log::print(QStringLiteral("[DEPTHMAP] %1 initial fetch: %2 snaps, %3 trades (%4ms)")
                       .arg(symbol)
                       .arg(snapshots.size())
                       .arg(trades.size())
                       .arg(stopwatch.elapsed()));
        // With neither snapshots nor trades there is no time to continue backwards from, so no
        // background load is started and the flag is cleared here.
        if (snapshots.empty() && trades.empty()) {
            Log::print(QStringLiteral("[DEPTHMAP] %1 no data from Supabase").arg(symbol));
            _isLoadingHistory = false;
            _notifyState();
            co_return;
        }
        if (!snapshots.empty()) {
            // The reader's answer is taken as newest first, so the front is the latest book.
            // Seeding gives the screen a book to show before the live sync.
            const OrderbookSnapshot &newest = snapshots.front();
            const auto firstOf = [](const PriceLevels &side) {
                // The shorter of 50 and the side's length, so a thin side is copied whole.
                return PriceLevels(side.begin(), side.begin() + std::min<std::ptrdiff_t>(levelsPerSide, side.size()));
            };
            _orderbook.seedFromStored(firstOf(newest.bids), firstOf(newest.asks));
            Log::print(QStringLiteral("[DEPTHMAP] %1 OB seeded: %2b→50, %3a→50, mid=%4")
                           .arg(symbol)
                           .arg(newest.bids.size())
                           .arg(newest.asks.size())
                           .arg(QString::number(newest.midPrice, 'f', 2)));
        }
        _processSnapshotBatch(snapshots, false);
        _processInitialTrades(trades);
        // Must follow both batch steps, since it reads the last column and the last trade they
        // appended.
        _updateReplayHorizon();
        _historyProgress = initialProgress;
        _notifyState();
        Log::print(QStringLiteral("[DEPTHMAP] %1 initial render ready: %2 cols, %3 trades (%4ms)")
                       .arg(symbol)
                       .arg(_columns.size())
                       .arg(_trades.size())
                       .arg(stopwatch.elapsed()));
        // The loading flag stays set: the background load takes it over and clears it at its end.
        // Moving the reader keeps it alive for as long as that load runs.
        runDetached(_loadMoreInBackground(std::move(service)));
        co_return;
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    // Disposal needs no check here: the object still exists, and _notifyState stays silent once it
    // is disposed.
    if (!self)
        co_return;
    _isLoadingHistory = false;
    _historyProgress = 0;
    _notifyState();
    Log::print(QStringLiteral("[DEPTHMAP] %1 initial load error: %2").arg(symbol, failure));
}

// Walks backwards through stored history, first snapshots, then trades, using the oldest time so
// far as the cursor for the next batch. Each stage ends after 20 batches, on an empty batch, when
// its target is reached or when the cursor stops moving. Trade figures are rebuilt once at the
// end, not per batch, because older trades change running sums from their start.
QCoro::Task<> OrderflowEngine::_loadMoreInBackground(std::shared_ptr<OrderflowHistoryReader> service) {
    if (_disposed)
        co_return;
    const QPointer<OrderflowEngine> self(this);
    const QString symbol = _symbol;
    const auto stopped = [&] {
        return !self || _disposed || _stateController.isClosed();
    };
    // Each wait ends the load at once when the engine went away meanwhile.
    const auto gone = [&] {
        return !self || _disposed;
    };
    QString failure;
    try {
        // Without columns the cursor stays empty and the snapshot stage is skipped; the trade
        // stage sets its own cursor.
        std::optional<qint64> cursor;
        if (!_columns.empty())
            cursor = _columns.front().time;
        // Starts from the columns present and then grows by whole batches, including snapshots
        // that yielded no column, so it measures reading progress and not the length of the list.
        std::size_t total = _columns.size();
        for (int n = 1; n <= backgroundBatches && !stopped() && cursor; ++n) {
            QCoro::Task<std::vector<OrderbookSnapshot>> fetch = service->fetchSnapshotBatch(symbol, cursor);
            std::vector<OrderbookSnapshot> batch = co_await fetch;
            if (gone())
                co_return;
            if (batch.empty()) {
                Log::print(QStringLiteral("[DEPTHMAP] %1 bg-snap #%2: empty → done").arg(symbol).arg(n));
                break;
            }
            // Sorted here so that back() is the oldest record, which the cursor below is taken
            // from.
            sortNewestFirst(batch);
            _processSnapshotBatch(batch, true);
            const qint64 oldest = batch.back().time;
            // The next request would start from the same place or a later one, so the loop could
            // repeat itself until its batches run out.
            if (oldest >= *cursor) {
                Log::print(QStringLiteral("[DEPTHMAP] %1 bg-snap #%2: cursor stuck at %3, forcing break")
                               .arg(symbol)
                               .arg(n)
                               .arg(*cursor));
                break;
            }
            total += batch.size();
            // Measured against the target of 7000: a total of 3500 gives 0.5, and 7000 is held at
            // 0.95. The value 1 is kept for the finished load, after the trades and the rebuild.
            _historyProgress = std::clamp(double(total) / double(backgroundSnapshotTarget), 0.0, backgroundProgressMax);
            _notifyState();
            Log::print(QStringLiteral("[DEPTHMAP] %1 bg-snap #%2: batch=%3, total=%4, cursor=%5 (%6)")
                           .arg(symbol)
                           .arg(n)
                           .arg(batch.size())
                           .arg(total)
                           .arg(oldest)
                           .arg(localTime(oldest)));
            cursor = oldest;
            if (total >= backgroundSnapshotTarget) {
                Log::print(QStringLiteral("[DEPTHMAP] %1 bg-snap: target %2 reached")
                               .arg(symbol)
                               .arg(backgroundSnapshotTarget));
                break;
            }
            // Hands control back to the event loop, so that painting and input get their turn
            // between batches.
            co_await QCoro::sleepFor(timing().backgroundPause);
            if (gone())
                co_return;
        }

        // The trade stage has its own cursor and count; the time the snapshots reached says
        // nothing about the trades.
        cursor.reset();
        if (!_trades.empty())
            cursor = _trades.front().time;
        total = _trades.size();
        for (int n = 1; n <= backgroundBatches && !stopped() && cursor; ++n) {
            QCoro::Task<std::vector<AggTrade>> fetch = service->fetchTradeBatch(symbol, cursor);
            std::vector<AggTrade> batch = co_await fetch;
            if (gone())
                co_return;
            if (batch.empty()) {
                Log::print(QStringLiteral("[DEPTHMAP] %1 bg-trade #%2: empty → done").arg(symbol).arg(n));
                break;
            }
            sortNewestFirst(batch);
            _prependOlderTrades(batch);
            const qint64 oldest = batch.back().time;
            if (oldest >= *cursor) {
                Log::print(
                    QStringLiteral("[DEPTHMAP] %1 bg-trade #%2: cursor stuck, forcing break").arg(symbol).arg(n));
                break;
            }
            _notifyState();
            total += batch.size();
            Log::print(QStringLiteral("[DEPTHMAP] %1 bg-trade #%2: batch=%3, total=%4, cursor=%5 (%6)")
                           .arg(symbol)
                           .arg(n)
                           .arg(batch.size())
                           .arg(total)
                           .arg(oldest)
                           .arg(localTime(oldest)));
            // Advanced from the batch itself and not from the front of _trades, which is trimmed
            // to its cap and may hold a later time.
            cursor = oldest;
            if (total >= backgroundTradeTarget)
                break;
            co_await QCoro::sleepFor(timing().backgroundPause);
            if (gone())
                co_return;
        }

        // The batches added trades and prices in front but left candles, footprint and sums alone.
        // The price history comes first, then the figures are computed again from the complete
        // list of trades.
        if (!_trades.empty() && !_disposed) {
            const std::size_t before = _candleAggregator.candleCount();
            _syncPriceHistoryFromRecentTrades();
            _fullRecomputeTradeDerivedState();
            Log::print(
                QStringLiteral("[INTERVAL] %1 rebuild after bg load: %2 → %3 candles, %4 footprint from %5 trades")
                    .arg(symbol)
                    .arg(before)
                    .arg(_candleAggregator.candleCount())
                    .arg(_footprintCandles.size())
                    .arg(_trades.size()));
        }
        // Adding in front trims nothing, so both lists may have outgrown their caps during the
        // load. Trimming at the end sacrifices the oldest entries and keeps the newest.
        _columns.trimToNewest();
        _bboHistory.trimToNewest();
        _historyProgress = 1;
        _isLoadingHistory = false;
        // Milliseconds to whole minutes; a single column spans nothing.
        const qint64 spanMin = _columns.size() < 2 ? 0 : (_columns.back().time - _columns.front().time) / 60000;
        Log::print(QStringLiteral("[DEPTHMAP] %1 LOAD COMPLETE: %2 cols (~%3min span), %4 trades, %5 candles")
                       .arg(symbol)
                       .arg(_columns.size())
                       .arg(spanMin)
                       .arg(_trades.size())
                       .arg(_candleAggregator.candleCount()));
        _notifyState();
        co_return;
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    // Batches that were added before the error stay in the lists; just the flag and the progress
    // go back.
    _isLoadingHistory = false;
    _historyProgress = 0;
    _notifyState();
    Log::print(QStringLiteral("[DEPTHMAP] %1 background load error: %2").arg(symbol, failure));
}

// Turns a batch of snapshots, newest first, into heat-map columns and best-price points, oldest
// first. Initial data is appended and older data goes in front as one block, so the block must
// already be in time order.
void OrderflowEngine::_processSnapshotBatch(const std::vector<OrderbookSnapshot> &snapshots, bool prepend) {
    if (snapshots.empty())
        return;
    std::vector<HeatmapColumn> columns;
    std::vector<BboPoint> points;
    columns.reserve(snapshots.size());
    points.reserve(snapshots.size());
    // Walking in reverse yields time order without copying or sorting the batch.
    for (auto it = snapshots.rbegin(); it != snapshots.rend(); ++it) {
        HeatmapLevels levels = _levelsFromSnapshot(*it);
        // Columns and points are decided separately: a snapshot without usable levels gives no
        // column but may still give a point, which needs an entry on each side.
        if (!levels.isEmpty())
            columns.push_back(HeatmapColumn{it->time, std::move(levels), false});
        if (!it->bids.empty() && !it->asks.empty())
            points.push_back(BboPoint{it->time, it->bids.front().first, it->asks.front().first});
    }
    const OrderbookSnapshot &oldest = snapshots.back();
    Log::print(QStringLiteral("[DEPTHMAP-PIPE] %1 batch %2: raw=%3b+%4a → %5 levels/col, %6 cols, mid=%7")
                   .arg(_symbol, prepend ? QStringLiteral("prepend") : QStringLiteral("append"))
                   .arg(oldest.bids.size())
                   .arg(oldest.asks.size())
                   .arg(columns.empty() ? 0 : columns.front().levels.size())
                   .arg(columns.size())
                   .arg(QString::number(oldest.midPrice, 'f', 1)));
    if (prepend) {
        // The columns are moved and not copied, since the local vector is discarded right
        // afterwards.
        _columns.prepend(std::make_move_iterator(columns.begin()), std::make_move_iterator(columns.end()));
        _bboHistory.prepend(points.begin(), points.end());
        return;
    }
    for (HeatmapColumn &column : columns)
        _columns.append(std::move(column));
    for (const BboPoint &point : points)
        _bboHistory.append(point);
}

// The stored counterpart of _buildCurrentLevels, with the same order and limits, so that recorded
// and live columns look alike. A middle price of 0 marks a snapshot that yields no levels.
HeatmapLevels OrderflowEngine::_levelsFromSnapshot(const OrderbookSnapshot &snapshot) const {
    HeatmapLevels levels;
    if (snapshot.midPrice == 0)
        return levels;
    const auto take = [&](const PriceLevels &side) {
        const std::size_t n = std::min<std::size_t>(levelsPerSide, side.size());
        // The limit applies before zero quantities are left out: if 3 of the 50 best levels are
        // empty, 47 remain and the 51st does not move up.
        for (std::size_t i = 0; i < n; ++i)
            if (side[i].second > 0)
                levels.append(HeatmapLevel{side[i].first, side[i].second});
    };
    levels.reserve(qsizetype(std::min<std::size_t>(levelsPerSide, snapshot.bids.size()) +
                             std::min<std::size_t>(levelsPerSide, snapshot.asks.size())));
    take(snapshot.bids);
    take(snapshot.asks);
    return levels;
}

// Feeds the first stored batch through the same figures as live trades, but without the value
// filter, insights or an event per trade. The caller raises one event for the whole batch.
void OrderflowEngine::_processInitialTrades(const std::vector<AggTrade> &trades) {
    if (trades.empty())
        return;
    // The batch is newest first, while candles and running sums have to see trades in the order
    // they happened.
    for (auto it = trades.rbegin(); it != trades.rend(); ++it) {
        _trades.append(*it);
        _priceHistory.append(PricePoint{it->time, it->price});
        _candleAggregator.onTrade(*it);
        _updateFootprint(*it);
        _updateCvd(*it);
        _updateVwap(*it);
        _updateVolumeBar(*it);
    }
    _trades.trimToNewest();
    _priceHistory.trimToNewest();
    const qint64 span = trades.size() < 2 ? 0 : trades.front().time - trades.back().time;
    Log::print(QStringLiteral("[CANDLES] %1 initial trades → %2 candles from %3 trades (span %4ms, tf=%5ms)")
                   .arg(_symbol)
                   .arg(_candleAggregator.candleCount())
                   .arg(trades.size())
                   .arg(span)
                   .arg(_candleAggregator.intervalMs()));
}

// Puts a batch, newest first, in front of the trades and prices. At the cap it returns at once,
// because the older trades would be trimmed away again. With 4800 trades present and 1000 older
// ones, the oldest 800 are dropped and 5000 remain.
void OrderflowEngine::_prependOlderTrades(const std::vector<AggTrade> &trades) {
    if (trades.empty() || _trades.size() >= tradeCap)
        return;
    std::vector<PricePoint> points;
    points.reserve(trades.size());
    for (auto it = trades.rbegin(); it != trades.rend(); ++it)
        points.push_back(PricePoint{it->time, it->price});
    // Reverse iterators turn the batch into oldest-first order as it is inserted.
    _trades.prepend(trades.rbegin(), trades.rend());
    _priceHistory.prepend(points.begin(), points.end());
    _trades.trimToNewest();
    _priceHistory.trimToNewest();
}

// Sets the horizon to the later of the last column and the last trade: with a column at 1000 and a
// trade at 1200 it becomes 1200. When both lists are empty an existing horizon is left as it is.
void OrderflowEngine::_updateReplayHorizon() {
    std::optional<qint64> horizon;
    if (!_columns.empty())
        horizon = _columns.back().time;
    if (!_trades.empty() && (!horizon || _trades.back().time > *horizon))
        horizon = _trades.back().time;
    if (horizon)
        _replayHorizon = horizon;
}

// Makes the prices match the trades one to one again. Both lists have a cap of 5000, so no trade
// loses its point.
void OrderflowEngine::_syncPriceHistoryFromRecentTrades() {
    _priceHistory.clear();
    for (const AggTrade &trade : _trades)
        _priceHistory.append(PricePoint{trade.time, trade.price});
    _priceHistory.trimToNewest();
}

// Fetches klines first and trades second, and merges the trades into the stored ones. The two may
// fail separately: without klines the load goes on, without trades it ends and the stored trades
// remain.
QCoro::Task<> OrderflowEngine::loadHistory() {
    if (_disposed)
        co_return;
    const QPointer<OrderflowEngine> self(this);
    const QString symbol = _symbol;
    Log::print(QStringLiteral("[CANDLES] %1 loading history (tf=%2ms, minutes=%3)...")
                   .arg(symbol)
                   .arg(_candleInterval.count())
                   .arg(exchangeHistoryMinutes));
    QString failure;
    try {
        // The inner handler keeps a failed kline fetch from reaching the outer one, which would
        // give up the trades as well.
        std::vector<BinanceKline> klines;
        try {
            QCoro::Task<std::vector<BinanceKline>> fetch = BinanceWsService::fetchKlines(symbol);
            klines = co_await fetch;
        } catch (const std::exception &e) {
            Log::print(
                QStringLiteral("[CANDLES] %1 1m klines fetch failed: %2").arg(symbol, QString::fromUtf8(e.what())));
            klines.clear();
        }
        if (!self || _disposed)
            co_return;
        // After a failed fetch this hands over an empty list. It comes before the merge, so the
        // candles are recomputed with the klines already in place.
        _candleAggregator.setKlines1m(std::move(klines));
        Log::print(
            QStringLiteral("[CANDLES] %1 klines loaded: 1m=%2").arg(symbol).arg(_candleAggregator.klines1m().size()));
        QCoro::Task<std::vector<AggTrade>> fetchTrades = BinanceWsService::fetchHistoricalTrades(symbol);
        std::vector<AggTrade> fetched = co_await fetchTrades;
        if (!self || _disposed)
            co_return;
        // The merge takes the front as the earliest trade, so the order must be settled before it.
        std::stable_sort(fetched.begin(), fetched.end(),
                         [](const AggTrade &a, const AggTrade &b) { return a.time < b.time; });
        _mergeExchangeTrades(fetched);
        _notifyState();
        co_return;
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    if (self)
        Log::print(QStringLiteral("[CANDLES] %1 history load failed: %2").arg(symbol, failure));
}

// Filters the answer, cuts the stored trades where it begins, joins both without repeats and keeps
// the newest 5000. Everything derived from trades is then computed again, because replaced trades
// cannot be subtracted from the running figures. It expects the answer oldest first and raises no
// event itself.
void OrderflowEngine::_mergeExchangeTrades(const std::vector<AggTrade> &answer) {
    // Broken prices and quantities never enter the trades; far means far from the answer's middle.
    PriceLevels prices;
    prices.reserve(answer.size());
    for (const AggTrade &t : answer)
        prices.emplace_back(t.price, t.quantity);
    // A median is hardly moved by a few broken prices, whereas an average, or the first trade,
    // could let one bad value decide what counts as far.
    const double reference = ExchangeValueFilter::medianPrice(prices, {});
    std::vector<AggTrade> fetched;
    fetched.reserve(answer.size());
    for (const AggTrade &t : answer)
        if (_tradeFilter.accept(t.price, t.quantity, reference))
            fetched.push_back(t);
    // The exchange's trades stand in for the time they cover, from their first to now; stored trades
    // before it stay. An empty answer replaces nothing: the stored trades are all there is.
    if (!fetched.empty()) {
        // Filtering kept the order, so the front is the earliest accepted trade. If it is at 200,
        // stored trades at 200 and 300 go and one at 100 stays.
        const qint64 cutOff = fetched.front().time;
        _trades.removeIf([cutOff](const AggTrade &t) { return t.time >= cutOff; });
    }
    std::vector<AggTrade> merged(_trades.begin(), _trades.end());
    merged.reserve(merged.size() + fetched.size());
    // The cut has already separated stored from fetched trades by time, so what this set catches
    // are repeats within the answer itself. The keys of the stored trades go in first, and none of
    // those trades is removed here.
    std::unordered_set<TradeDedupeKey, TradeDedupeKeyHash> seen;
    seen.reserve(merged.size() + fetched.size());
    for (const AggTrade &trade : merged)
        seen.insert(_tradeDedupeKey(trade));
    // insert reports false for a key that is already present, so the first of several equal trades
    // is the one kept.
    for (const AggTrade &trade : fetched)
        if (seen.insert(_tradeDedupeKey(trade)).second)
            merged.push_back(trade);
    std::stable_sort(merged.begin(), merged.end(),
                     [](const AggTrade &a, const AggTrade &b) { return a.time < b.time; });
    // The surplus at the old end: 5600 merged trades skip the first 600. Testing the size first
    // matters, as an unsigned subtraction below zero would wrap to a huge number.
    const std::size_t drop = merged.size() > tradeCap ? merged.size() - tradeCap : 0;
    // The merged list holds its own copies, so the trades can be emptied and refilled from it.
    _trades.clear();
    for (auto it = merged.begin() + std::ptrdiff_t(drop); it != merged.end(); ++it)
        _trades.append(std::move(*it));
    _syncPriceHistoryFromRecentTrades();
    if (fetched.empty())
        Log::print(QStringLiteral("[HISTORY] %1 the exchange sent no trades: the stored ones stay").arg(_symbol));
    else if (!_trades.empty())
        Log::print(QStringLiteral("[HISTORY] %1 last %2m trades merged: count=%3 first=%4 last=%5")
                       .arg(_symbol)
                       .arg(exchangeHistoryMinutes)
                       .arg(_trades.size())
                       .arg(_trades.front().time)
                       .arg(_trades.back().time));
    // Needs the final trades, so it comes after the list has been refilled.
    _fullRecomputeTradeDerivedState();
    // Holding the shared pointer keeps this list alive while its size and ends are read for the
    // log.
    const auto candles = _candleAggregator.sortedCandles();
    const qint64 spanMin = candles->size() < 2 ? 0 : (candles->back().time - candles->front().time) / 60000;
    Log::print(QStringLiteral("[HISTORY] %1 candles=%2 tf=%3ms trades=%4 candleSpan=%5min")
                   .arg(_symbol)
                   .arg(candles->size())
                   .arg(_candleAggregator.intervalMs())
                   .arg(_trades.size())
                   .arg(spanMin));
}

} // namespace depth_map
