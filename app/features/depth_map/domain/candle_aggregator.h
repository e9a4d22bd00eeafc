#pragma once

#include "features/depth_map/data/models/agg_trade.h"
#include "features/depth_map/data/models/binance_kline.h"
#include "features/depth_map/domain/ohlc_candle.h"

#include <memory>
#include <unordered_map>
#include <vector>

namespace depth_map {

// The OHLC candles of one instrument at one interval: the past from the exchange's 1-minute
// klines, the rest from trades. The sorted list the screen reads every frame is built once per change.
class CandleAggregator final {
public:
    using CandleList = std::vector<OhlcCandle>;

    explicit CandleAggregator(qint64 intervalMs);

    // Merges 1-minute klines, oldest first, into the candles.
    void loadKlines(const std::vector<BinanceKline> &klines);
    void onTrade(const AggTrade &trade);
    // Sets the interval and rebuilds every candle from `klines1m` and the trades (oldest first);
    // trades inside the minutes the klines cover are skipped.
    template <typename Trades> void rebuild(qint64 intervalMs, const Trades &trades);

    // Oldest first. The same list is handed out until the next change; a holder keeps its copy alive.
    std::shared_ptr<const CandleList> sortedCandles() const;
    std::size_t candleCount() const { return _candles.size(); }
    bool isEmpty() const { return _candles.empty(); }

    qint64 intervalMs() const { return _intervalMs; }
    const std::vector<BinanceKline> &klines1m() const { return _klines1m; }
    void setKlines1m(std::vector<BinanceKline> klines) { _klines1m = std::move(klines); }

    // The start of the candle that holds time t.
    qint64 candleKey(qint64 t) const;

private:
    OhlcCandle *_find(qint64 key);
    void _store(const OhlcCandle &candle);
    qint64 _beginRebuild(qint64 intervalMs);
    void _logRebuild(std::size_t tradeCount) const;

    qint64 _intervalMs;
    // Insertion order, with an index by start.
    std::vector<OhlcCandle> _candles;
    std::unordered_map<qint64, std::size_t> _byStart;
    mutable std::shared_ptr<const CandleList> _sortedCache;
    std::vector<BinanceKline> _klines1m;
};

template <typename Trades> void CandleAggregator::rebuild(qint64 intervalMs, const Trades &trades) {
    const qint64 cutOff = _beginRebuild(intervalMs);
    std::size_t count = 0;
    for (const AggTrade &trade : trades) {
        ++count;
        if (trade.time >= cutOff)
            onTrade(trade);
    }
    _logRebuild(count);
}

} // namespace depth_map
