/*
 * Keeps one instrument's order book in step with the exchange and turns book and trades into the
 * lists that are drawn. Starting subscribes to the depth, trade and connection streams, and a
 * timer then records the synced book as columns. A lost connection or a gap in the differences
 * leads back to a snapshot fetch, and _isSyncing keeps two fetch loops from running at once.
 * Stored history is expected before the start; until the first sync its horizon holds back live
 * trades it already covers. Disposal is final: the handlers and the sync loop check _disposed
 * before they touch anything.
 */
#include "features/depth_map/domain/orderflow_engine.h"

#include "core/clock.h"
#include "core/detached.h"
#include "core/log.h"
#include "features/depth_map/data/binance_ws_service.h"

#include <QCoroTimer>
#include <QLocale>
#include <QPointer>

#include <algorithm>

namespace depth_map {

// One set of waits is shared by all engines. The column interval is read once at start, the sync
// waits each time they are needed.
OrderflowEngine::Timing &OrderflowEngine::timing() {
    static Timing t;
    return t;
}

// The book and the filter are built from _symbol because the parameter has been moved from by
// then. This relies on _symbol being declared before both of them.
OrderflowEngine::OrderflowEngine(QString symbol, BinanceWsService &ws, QObject *parent)
    : QObject(parent)
    , _ws(ws)
    , _symbol(std::move(symbol))
    , _orderbook(_symbol)
    , _tradeFilter(_symbol, QStringLiteral("trade")) {
    // Qt's default coarse timer may be off by about 5%, which would space the columns unevenly.
    _snapshotTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&_snapshotTimer, &QTimer::timeout, this, [this] { _snapshotHeatmap(); });
    _resyncTimer.setSingleShot(true);
    QObject::connect(&_resyncTimer, &QTimer::timeout, this, [this] { _runSync(); });

    // The hooks only count and log; dispose removes them before the stream closes.
    _stateController.setOnListen([this] {
        _stateListenerCount = std::min(_stateListenerCount + 1, 999);
        Log::print(QStringLiteral("[STREAM] %1 stateStream opened listeners=%2").arg(_symbol).arg(_stateListenerCount));
    });
    _stateController.setOnCancel([this] {
        _stateListenerCount = std::max(_stateListenerCount - 1, 0);
        Log::print(QStringLiteral("[STREAM] %1 stateStream cancel listeners=%2").arg(_symbol).arg(_stateListenerCount));
    });
}

OrderflowEngine::~OrderflowEngine() {
    dispose();
}

// Works once: a second call, or a call after dispose, does nothing. The streams are subscribed
// before the first sync, so differences that arrive during the snapshot fetch already reach the
// book.
void OrderflowEngine::start() {
    if (_disposed || _started)
        return;
    _started = true;
    _depthSub = _ws.depthStream().listen([this](const DepthUpdate &update) {
        if (_isOwnSymbol(update.symbol))
            _onDepth(update);
    });
    _tradeSub = _ws.tradeStream().listen([this](const AggTrade &trade) {
        if (_isOwnSymbol(trade.symbol))
            _onTrade(trade);
    });
    _connectionSub = _ws.connectionStream().listen([this](bool connected) { _onConnection(connected); });
    _snapshotTimer.start(timing().columnInterval);
    // A connection event that came before start is not replayed.
    if (_ws.isConnected())
        _runSync();
}

// May be called repeatedly; the destructor relies on that after an explicit call. The flag is set
// first, so a sync loop that wakes up later sees it and ends.
void OrderflowEngine::dispose() {
    if (_disposed)
        return;
    _disposed = true;
    Log::print(QStringLiteral("[STREAM] %1 stateStream closing listeners=%2").arg(_symbol).arg(_stateListenerCount));
    _depthSub.cancel();
    _tradeSub.cancel();
    _connectionSub.cancel();
    _snapshotTimer.stop();
    _resyncTimer.stop();
    // The stream's state outlives the engine: its hooks must not call back into it.
    _stateController.setOnListen({});
    _stateController.setOnCancel({});
    _stateController.close();
}

// The last trade's price wins; the middle of the book serves until there is a trade.
double OrderflowEngine::currentPrice() const {
    return _priceHistory.empty() ? _orderbook.midPrice() : _priceHistory.back().value;
}

int OrderflowEngine::getLevelPersistence(double price) const {
    const auto it = _levelPersistence.find(price);
    return it == _levelPersistence.end() ? 0 : it->second;
}

// An estimate that takes the newest column's level count for all columns, at 24 bytes per level
// and 48 per column. With 36000 columns of 100 levels it gives 36000 × 2448 / 1024 = 86062.
qint64 OrderflowEngine::estimatedMemoryKb() const {
    if (_columns.empty())
        return 0;
    return qint64(_columns.size()) * (qint64(_columns.back().levels.size()) * 24 + 48) / 1024;
}

// Whole seconds since the latest sync, 0 before the first. A resync sets _syncedAt anew, so the
// count restarts.
qint64 OrderflowEngine::recordingDurationSec() const {
    return _syncedAt ? (Clock::nowMs() - *_syncedAt) / 1000 : 0;
}

// The service's streams are not limited to this instrument, so each handler filters by symbol,
// whatever its case.
bool OrderflowEngine::_isOwnSymbol(const QString &symbol) const {
    return symbol.compare(_symbol, Qt::CaseInsensitive) == 0;
}

void OrderflowEngine::_runSync() {
    runDetached(_startSync());
}

// Fetches snapshots until one joins up with the buffered differences. With the default waits, the
// five tries are followed by pauses of 2, 4, 6, 8 and 10 seconds, then the timer starts a new
// round 10 seconds later. _isSyncing stays set through the pauses, so calls made meanwhile return
// at once.
QCoro::Task<> OrderflowEngine::_startSync() {
    if (_isSyncing || _disposed)
        co_return;
    _isSyncing = true;
    // The engine may be disposed or destroyed with its screen at any wait below.
    const QPointer<OrderflowEngine> self(this);
    // A copy in the coroutine's own frame stays readable after the engine is gone.
    const QString symbol = _symbol;
    Log::print(QStringLiteral("[DEPTHMAP] Syncing %1...").arg(symbol));
    for (int n = 1; n <= syncTries; ++n) {
        QString failure;
        try {
            // A fresh snapshot for a synced book: buffer the differences of the fetch, or they are lost.
            if (_orderbook.synced())
                _orderbook.beginResync();
            const DepthSnapshot snapshot = co_await BinanceWsService::fetchSnapshot(symbol);
            // The pointer is tested first, because _disposed is itself a member of the object that
            // may have been destroyed.
            if (!self || _disposed)
                co_return;
            _orderbook.applySnapshot(snapshot);
            if (_orderbook.synced()) {
                _finishSync();
                co_return;
            }
            failure = QStringLiteral("the buffered updates do not follow on from the snapshot");
        } catch (const std::exception &e) {
            // Only the text is kept here: C++ allows no co_await inside a handler, so the pause
            // comes after it.
            failure = QString::fromUtf8(e.what());
        }
        if (!self || _disposed)
            co_return;
        Log::print(QStringLiteral("[DEPTHMAP] sync fail #%1: %2").arg(n).arg(failure));
        co_await QCoro::sleepFor(timing().syncRetryStep * n);
        if (!self || _disposed)
            co_return;
    }
    // Cleared before the timer starts, or the next round would return at its first check.
    _isSyncing = false;
    _resyncTimer.start(timing().resyncDelay);
}

void OrderflowEngine::_finishSync() {
    Log::print(QStringLiteral("[DEPTHMAP] %1 synced (%2b/%3a)")
                   .arg(_symbol)
                   .arg(_orderbook.bids().size())
                   .arg(_orderbook.asks().size()));
    _isSyncing = false;
    const qint64 now = Clock::nowMs();
    _syncedAt = now;
    // A retry still scheduled would load another snapshot into the synced book.
    _resyncTimer.stop();
    if (_columns.empty())
        _bootstrapSynthetic();
    Log::print(QStringLiteral("[DEPTHMAP] %1 replay→live transition: replayTs=%2, now=%3, cols=%4, trades=%5")
                   .arg(_symbol)
                   .arg(_replayHorizon ? QString::number(*_replayHorizon) : QStringLiteral("null"))
                   .arg(now)
                   .arg(_columns.size())
                   .arg(_trades.size()));
    // From here on live trades are taken whatever their time. Later resyncs do not bring the
    // horizon back.
    _replayHorizon.reset();
    Log::print(QStringLiteral("[DEPTHMAP] %1 LIVE — depth+trade guards cleared").arg(_symbol));
    _notifyState();
}

// Fills the minute before the sync with copies of the current book, so that there is something to
// draw at once. Nothing is added while the book yields no levels.
void OrderflowEngine::_bootstrapSynthetic() {
    if (!_orderbook.synced())
        return;
    const HeatmapLevels levels = _buildCurrentLevels();
    if (levels.isEmpty())
        return;
    const qint64 now = _syncedAt.value_or(Clock::nowMs());
    // Counting down keeps the list oldest first: k = 120 gives now − 60000 ms, k = 1 gives now −
    // 500 ms.
    for (int k = syntheticColumnCount; k >= 1; --k)
        _columns.append(HeatmapColumn{now - k * syntheticSpacingMs, levels, true});
    _syntheticCount = syntheticColumnCount;
    _hasSynthetic = true;
    Log::print(QStringLiteral("[DEPTHMAP] %1 bootstrap: %2 synthetic columns").arg(_symbol).arg(syntheticColumnCount));
}

void OrderflowEngine::_snapshotHeatmap() {
    if (_disposed || !_orderbook.synced() || _orderbook.midPrice() == 0)
        return;
    // The duration is in whole seconds, so the purge happens at 61 seconds or later, when real
    // columns cover the minute that was filled in.
    if (_hasSynthetic && recordingDurationSec() > 60) {
        _columns.removeIf([](const HeatmapColumn &c) { return c.isSynthetic; });
        _syntheticCount = 0;
        _hasSynthetic = false;
        Log::print(QStringLiteral("[DEPTHMAP] %1 synthetic columns purged").arg(_symbol));
    }
    // Persistence is counted once per recorded column, not per depth update, so its unit is the
    // column interval.
    _columns.append(HeatmapColumn{Clock::nowMs(), _buildCurrentLevels(), false});
    _updateLevelPersistence();
    _notifyState();
}

// Bids come before asks, each from the best price outwards. A book without a middle price gives an
// empty list.
HeatmapLevels OrderflowEngine::_buildCurrentLevels() const {
    HeatmapLevels levels;
    if (_orderbook.midPrice() == 0)
        return levels;
    levels.reserve(qsizetype(std::min<std::size_t>(levelsPerSide, _orderbook.bids().size()) +
                             std::min<std::size_t>(levelsPerSide, _orderbook.asks().size())));
    // The 50 per side are counted before empty levels are left out.
    int taken = 0;
    for (auto it = _orderbook.bids().begin(); it != _orderbook.bids().end() && taken < levelsPerSide; ++it, ++taken)
        if (it->second > 0)
            levels.append(HeatmapLevel{it->first, it->second});
    taken = 0;
    for (auto it = _orderbook.asks().begin(); it != _orderbook.asks().end() && taken < levelsPerSide; ++it, ++taken)
        if (it->second > 0)
            levels.append(HeatmapLevel{it->first, it->second});
    return levels;
}

void OrderflowEngine::_updateLevelPersistence() {
    // A price that leaves the 25 best of its side loses its count at once, so the new map holds
    // exactly the visible prices.
    std::unordered_map<double, int> next;
    next.reserve(2 * persistenceDepth);
    auto count = [&](double price) {
        // A price met on both sides is counted once per column.
        if (next.contains(price))
            return;
        const auto old = _levelPersistence.find(price);
        const int previous = old == _levelPersistence.end() ? 0 : old->second;
        // At the default 100 ms interval the limit of 600 stands for one minute of unbroken
        // presence.
        next.emplace(price, std::min(previous + 1, persistenceMax));
    };
    int taken = 0;
    for (auto it = _orderbook.bids().begin(); it != _orderbook.bids().end() && taken < persistenceDepth; ++it, ++taken)
        count(it->first);
    taken = 0;
    for (auto it = _orderbook.asks().begin(); it != _orderbook.asks().end() && taken < persistenceDepth; ++it, ++taken)
        count(it->first);
    _levelPersistence.swap(next);
}

void OrderflowEngine::_onConnection(bool connected) {
    if (_disposed)
        return;
    if (connected) {
        _connectionLost = false;
        // If a sync loop is still running from before the drop, this call returns at once and that
        // loop carries on.
        if (!_orderbook.synced())
            _runSync();
        return;
    }
    // The client reports one drop twice (its error and its end): one lost connection, one reset.
    if (_connectionLost)
        return;
    _connectionLost = true;
    // Differences sent while the connection was down are lost, so the old book cannot be continued
    // and must be loaded afresh.
    _orderbook.reset();
    _notifyState();
}

void OrderflowEngine::_onDepth(const DepthUpdate &update) {
    if (_disposed)
        return;
    // The replay horizon guards live trades only: differences go to the book, which buffers them
    // while unsynced, so those that arrive while the snapshot is fetched are replayed onto it.
    _orderbook.processUpdate(update);
    if (_orderbook.synced()) {
        // A point needs both sides. It raises no event of its own; readers see it with the next
        // column or trade.
        const double bid = _orderbook.bestBid();
        const double ask = _orderbook.bestAsk();
        if (bid > 0 && ask > 0)
            _bboHistory.append(BboPoint{Clock::nowMs(), bid, ask});
    } else if (_orderbook.needsSnapshot() && !_isSyncing && !_resyncTimer.isActive()) {
        // After five failed tries the retry timer decides when the next one starts, not the stream.
        Log::print(QStringLiteral("[DEPTHMAP] %1 depth stream gap: resyncing").arg(_symbol));
        _runSync();
    }
}

// Takes a live trade through two gates, the replay horizon and the value filter, before it enters
// any list or figure. A trade stopped at either one leaves no trace and raises no event.
void OrderflowEngine::_onTrade(const AggTrade &trade) {
    if (_disposed)
        return;
    // The comparison includes the horizon itself: with a horizon of 1000, a trade at 1000 is
    // dropped and one at 1001 is taken.
    if (_replayHorizon && trade.time <= *_replayHorizon)
        return; // history already holds it
    // The filter's reference is the middle of the book, else the last known price, else 0 when
    // neither exists yet.
    const double reference = _orderbook.midPrice() > 0 ? _orderbook.midPrice()
                             : _priceHistory.empty()   ? 0
                                                       : _priceHistory.back().value;
    if (!_tradeFilter.accept(trade.price, trade.quantity, reference))
        return;
    if (!_replayHorizon && _trades.empty())
        Log::print(QStringLiteral("[DEPTHMAP] %1 first live trade: %2 @ %3")
                       .arg(_symbol)
                       .arg(trade.time)
                       .arg(QString::number(trade.price, 'g', QLocale::FloatingPointShortest)));
    _trades.append(trade);
    _priceHistory.append(PricePoint{trade.time, trade.price});
    _candleAggregator.onTrade(trade);
    _updateFootprint(trade);
    _updateCvd(trade);
    _updateVwap(trade);
    _updateVolumeBar(trade);
    // Runs after the lists and figures are updated, so what it reads already includes this trade.
    _analyzeForInsights(trade);
    _notifyState();
}

// The event carries no data; listeners read the engine's lists. Checking here lets callers notify
// without testing for disposal themselves.
void OrderflowEngine::_notifyState() {
    if (_disposed || _stateController.isClosed())
        return;
    _stateController.add(StateEvent{});
}

} // namespace depth_map
