#include "features/depth_map/domain/candle_aggregator.h"

#include "core/log.h"

#include <algorithm>

namespace depth_map {

CandleAggregator::CandleAggregator(qint64 intervalMs) : _intervalMs(intervalMs) {}

qint64 CandleAggregator::candleKey(qint64 t) const {
    if (_intervalMs <= 0)
        return t;
    qint64 q = t / _intervalMs;
    if (t % _intervalMs != 0 && t < 0)
        --q; // the multiple not above t, also before the epoch
    return q * _intervalMs;
}

void CandleAggregator::loadKlines(const std::vector<BinanceKline> &klines) {
    for (const BinanceKline &k : klines) {
        const qint64 key = candleKey(k.openTime);
        const double sell = k.volume - k.aggressiveBuyVolume;
        if (OhlcCandle *c = _find(key)) {
            c->high = std::max(c->high, k.high);
            c->low = std::min(c->low, k.low);
            c->close = k.close;
            c->buyVolume += k.aggressiveBuyVolume;
            c->sellVolume += sell;
            c->tradeCount += k.tradeCount;
        } else {
            _store(OhlcCandle{key, k.open, k.high, k.low, k.close, k.aggressiveBuyVolume, sell, k.tradeCount});
        }
    }
    _sortedCache.reset();
}

void CandleAggregator::onTrade(const AggTrade &trade) {
    const qint64 key = candleKey(trade.time);
    if (OhlcCandle *c = _find(key)) {
        c->addTrade(trade);
    } else {
        OhlcCandle candle{key, trade.price, trade.price, trade.price, trade.price, 0, 0, 0};
        candle.addTrade(trade);
        _store(candle);
    }
    _sortedCache.reset();
}

std::shared_ptr<const CandleAggregator::CandleList> CandleAggregator::sortedCandles() const {
    if (!_sortedCache) {
        auto sorted = std::make_shared<CandleList>(_candles);
        std::sort(sorted->begin(), sorted->end(),
                  [](const OhlcCandle &a, const OhlcCandle &b) { return a.time < b.time; });
        _sortedCache = std::move(sorted);
    }
    return _sortedCache;
}

OhlcCandle *CandleAggregator::_find(qint64 key) {
    const auto it = _byStart.find(key);
    return it == _byStart.end() ? nullptr : &_candles[it->second];
}

void CandleAggregator::_store(const OhlcCandle &candle) {
    _byStart.emplace(candle.time, _candles.size());
    _candles.push_back(candle);
}

qint64 CandleAggregator::_beginRebuild(qint64 intervalMs) {
    _intervalMs = intervalMs;
    _candles.clear();
    _byStart.clear();
    _sortedCache.reset();
    if (_klines1m.empty())
        return 0;
    loadKlines(_klines1m);
    return _klines1m.back().openTime + 60000; // the end of the last kline's minute
}

void CandleAggregator::_logRebuild(std::size_t tradeCount) const {
    Log::print(QStringLiteral("[INTERVAL] rebuild tf=%1ms klines1m=%2 liveTrades=%3 aggregatedCandles=%4")
                   .arg(_intervalMs)
                   .arg(_klines1m.size())
                   .arg(tradeCount)
                   .arg(_candles.size()));
}

} // namespace depth_map
