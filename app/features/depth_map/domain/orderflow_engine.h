#pragma once

#include "core/stream.h"
#include "features/depth_map/data/models/agg_trade.h"
#include "features/depth_map/data/models/depth_update.h"
#include "features/depth_map/data/models/synced_orderbook.h"
#include "features/depth_map/data/orderflow_history_reader.h"
#include "features/depth_map/domain/bbo_point.h"
#include "features/depth_map/domain/candle_aggregator.h"
#include "features/depth_map/domain/capped_list.h"
#include "features/depth_map/domain/footprint_candle.h"
#include "features/depth_map/domain/heatmap_column.h"
#include "features/depth_map/domain/price_point.h"
#include "features/depth_map/domain/structured_insight.h"
#include "features/depth_map/domain/volume_bar.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <unordered_map>
#include <variant>

namespace depth_map {

class BinanceWsService;

// Everything the heat-map knows about one instrument: the local order book kept in step with the
// exchange, a heat-map column of it every 100 ms, the best bid and ask after every difference, the
// recent trades and what they add up to (delta, VWAP, volume bars, footprint, candles), and the
// insights drawn from book and trades. Every change is one event on `stateStream`; the screen and
// its painters read the lists directly after an event and never change them.
//
// Times are epoch ms of `Clock`. Everything runs on the UI event loop.
class OrderflowEngine final : public QObject {
public:
    // The waits of the live pipeline; tests shorten them.
    struct Timing {
        std::chrono::milliseconds columnInterval{100};
        std::chrono::milliseconds syncRetryStep{2000}; // try n waits n × this after failing
        std::chrono::milliseconds resyncDelay{10000};  // after the fifth failure
        std::chrono::milliseconds backgroundPause{16}; // between background history batches
    };
    static Timing &timing();

    static constexpr std::size_t columnCap = 36000;
    static constexpr std::size_t bboCap = 36000;
    static constexpr std::size_t tradeCap = 5000;
    static constexpr std::size_t priceHistoryCap = 5000;
    static constexpr std::size_t vwapHistoryCap = 5000;
    static constexpr std::size_t cvdHistoryCap = 10000;
    static constexpr std::size_t volumeBarCap = 3600;
    static constexpr std::size_t footprintCap = 2000;
    static constexpr std::size_t insightCap = 50;
    static constexpr int syncTries = 5;
    static constexpr int levelsPerSide = 50;
    static constexpr int persistenceDepth = 25;
    static constexpr int persistenceMax = 600;
    static constexpr int syntheticColumnCount = 120;
    static constexpr qint64 syntheticSpacingMs = 500;
    static constexpr qint64 insightThrottleMs = 2000;
    static constexpr int backgroundBatches = 20;
    static constexpr std::size_t backgroundSnapshotTarget = 7000;
    static constexpr std::size_t backgroundTradeTarget = 10000;
    static constexpr double initialProgress = 0.15;
    static constexpr double backgroundProgressMax = 0.95;
    static constexpr qint64 exchangeHistoryMs = 4 * 60 * 60 * 1000;
    static constexpr int exchangeHistoryMinutes = 240;

    // Where stored history comes from: one reader per load. The back end's reader by default.
    using HistoryReaderFactory = std::function<std::shared_ptr<OrderflowHistoryReader>()>;

    using StateEvent = std::monostate;

    OrderflowEngine(QString symbol, BinanceWsService &ws, QObject *parent = nullptr);
    ~OrderflowEngine() override;

    // Before start: the stored history (the newest batch at once, older batches in the background),
    // then the exchange's klines and trades of the last four hours. Neither fails towards the caller.
    QCoro::Task<> loadFromSupabase();
    QCoro::Task<> loadHistory();
    void setHistoryReaderFactory(HistoryReaderFactory factory) { _historyReaderFactory = std::move(factory); }

    void start();
    void dispose();
    bool isDisposed() const { return _disposed; }

    Stream<StateEvent> stateStream() const { return _stateController.stream(); }

    const QString &symbol() const { return _symbol; }
    const SyncedOrderbook &orderbook() const { return _orderbook; }
    const CappedList<AggTrade> &trades() const { return _trades; }
    const CappedList<PricePoint> &priceHistory() const { return _priceHistory; }
    const CappedList<HeatmapColumn> &columns() const { return _columns; }
    const CappedList<FootprintCandle> &footprintCandles() const { return _footprintCandles; }
    const CappedList<PricePoint> &cvdHistory() const { return _cvdHistory; }
    const CappedList<StructuredInsight> &insights() const { return _insights; }
    const CappedList<BboPoint> &bboHistory() const { return _bboHistory; }
    const CappedList<VolumeBar> &volumeBars() const { return _volumeBars; }
    const CappedList<PricePoint> &vwapHistory() const { return _vwapHistory; }
    double cvd() const { return _cvd; }
    double highestPrice() const { return _highestPrice; }
    double lowestPrice() const { return _lowestPrice; }
    std::optional<qint64> syncedAt() const { return _syncedAt; }
    bool hasSynthetic() const { return _hasSynthetic; }
    int syntheticCount() const { return _syntheticCount; }
    double historyProgress() const { return _historyProgress; }
    bool isLoadingHistory() const { return _isLoadingHistory; }

    double currentPrice() const;
    std::shared_ptr<const CandleAggregator::CandleList> candles() const { return _candleAggregator.sortedCandles(); }
    qint64 candleIntervalMs() const { return _candleAggregator.intervalMs(); }
    std::chrono::milliseconds candleInterval() const { return _candleInterval; }
    int getLevelPersistence(double price) const;

    bool isSynced() const { return _orderbook.synced(); }
    // Resyncing after a gap: the last columns and book stay fit to be shown meanwhile.
    bool isResyncing() const { return _orderbook.isResyncing(); }
    qint64 estimatedMemoryKb() const;
    qint64 recordingDurationSec() const;

    // Trade-derived figures.
    void setCandleInterval(std::chrono::milliseconds interval);
    void rebuildFromHistory(std::chrono::milliseconds interval);

    // The bid share (0..1) of the 15 best levels per side, also of a book only seeded from history.
    double domImbalance() const;

private:
    friend struct OrderflowEngineTestProbe;

    // Live pipeline.
    QCoro::Task<> _startSync();
    void _runSync();
    void _finishSync();
    void _bootstrapSynthetic();
    void _snapshotHeatmap();
    HeatmapLevels _buildCurrentLevels() const;
    void _updateLevelPersistence();
    void _onConnection(bool connected);
    void _onDepth(const DepthUpdate &update);
    void _onTrade(const AggTrade &trade);
    void _notifyState();
    bool _isOwnSymbol(const QString &symbol) const;

    // History loading and replay.
    struct TradeDedupeKey {
        qint64 time;
        double price;
        double quantity;
        bool isBuyerMaker;
        friend bool operator==(const TradeDedupeKey &, const TradeDedupeKey &) = default;
    };
    struct TradeDedupeKeyHash {
        std::size_t operator()(const TradeDedupeKey &key) const noexcept;
    };
    static TradeDedupeKey _tradeDedupeKey(const AggTrade &trade);
    QCoro::Task<> _loadMoreInBackground(std::shared_ptr<OrderflowHistoryReader> service);
    void _processSnapshotBatch(const std::vector<OrderbookSnapshot> &snapshots, bool prepend);
    HeatmapLevels _levelsFromSnapshot(const OrderbookSnapshot &snapshot) const;
    void _processInitialTrades(const std::vector<AggTrade> &trades);
    void _prependOlderTrades(const std::vector<AggTrade> &trades);
    void _updateReplayHorizon();
    void _syncPriceHistoryFromRecentTrades();
    // Steps of loadHistory after the fetches: the exchange's trades (oldest first, whole) replace the
    // stored ones from their first on, and everything derived from trades is rebuilt.
    void _mergeExchangeTrades(const std::vector<AggTrade> &answer);

    // Trade-derived figures.
    void _updateCvd(const AggTrade &trade);
    void _updateVwap(const AggTrade &trade);
    void _updateVolumeBar(const AggTrade &trade);
    void _updateFootprint(const AggTrade &trade);
    void _fullRecomputeTradeDerivedState();

    // Insights.
    void _analyzeForInsights(const AggTrade &trade);
    std::optional<StructuredInsight> _detectLiquidityWall() const;
    std::optional<StructuredInsight> _detectAbsorption() const;
    std::optional<StructuredInsight> _detectMomentum() const;
    std::optional<StructuredInsight> _detectImbalanceShift() const;
    std::optional<StructuredInsight> _detectLargeTrade(const AggTrade &trade) const;

    BinanceWsService &_ws;
    const QString _symbol;
    SyncedOrderbook _orderbook;
    ExchangeValueFilter _tradeFilter; // of live and fetched trades
    CappedList<AggTrade> _trades{tradeCap};
    CappedList<PricePoint> _priceHistory{priceHistoryCap};
    CappedList<HeatmapColumn> _columns{columnCap};
    CandleAggregator _candleAggregator{5000};
    CappedList<FootprintCandle> _footprintCandles{footprintCap};
    CappedList<PricePoint> _cvdHistory{cvdHistoryCap};
    CappedList<StructuredInsight> _insights{insightCap};
    CappedList<BboPoint> _bboHistory{bboCap};
    CappedList<VolumeBar> _volumeBars{volumeBarCap};
    double _cvd = 0;
    double _vwapPriceVolume = 0;
    double _vwapVolume = 0;
    CappedList<PricePoint> _vwapHistory{vwapHistoryCap};
    double _highestPrice = 0;
    double _lowestPrice = std::numeric_limits<double>::infinity();
    std::optional<qint64> _syncedAt;
    bool _hasSynthetic = false;
    int _syntheticCount = 0;
    std::unordered_map<double, int> _levelPersistence;
    std::optional<qint64> _replayHorizon;
    double _historyProgress = 0;
    bool _isLoadingHistory = false;
    HistoryReaderFactory _historyReaderFactory;
    std::chrono::milliseconds _candleInterval{5000};
    StreamSubscription _depthSub;
    StreamSubscription _tradeSub;
    StreamSubscription _connectionSub;
    QTimer _snapshotTimer;
    QTimer _resyncTimer;
    bool _isSyncing = false;
    bool _connectionLost = false; // since the last connection event false, until the next true
    std::optional<qint64> _lastInsightAt;
    bool _disposed = false;
    bool _started = false;
    int _stateListenerCount = 0;
    StreamController<StateEvent> _stateController = StreamController<StateEvent>::broadcastController();
};

} // namespace depth_map
