// The figures every accepted trade moves (delta, VWAP and extremes, volume bars, footprint) and
// their rebuild from the kept trades.
#include "features/depth_map/domain/orderflow_engine.h"

#include "core/log.h"

#include <limits>

namespace depth_map {

namespace {
constexpr qint64 volumeBarLengthMs = 1000;
}

void OrderflowEngine::_updateCvd(const AggTrade &trade) {
    _cvd += trade.isBuyerMaker ? -trade.quantity : trade.quantity;
    _cvdHistory.append(PricePoint{trade.time, _cvd});
}

void OrderflowEngine::_updateVwap(const AggTrade &trade) {
    _vwapPriceVolume += trade.price * trade.quantity;
    _vwapVolume += trade.quantity;
    if (_vwapVolume > 0)
        _vwapHistory.append(PricePoint{trade.time, _vwapPriceVolume / _vwapVolume});
    if (trade.price > _highestPrice)
        _highestPrice = trade.price;
    if (trade.price < _lowestPrice)
        _lowestPrice = trade.price;
}

void OrderflowEngine::_updateVolumeBar(const AggTrade &trade) {
    // Bars open with the first trade a second after the last bar opened, not on clock seconds.
    if (_volumeBars.empty() || trade.time - _volumeBars.back().time >= volumeBarLengthMs)
        _volumeBars.append(VolumeBar{trade.time, 0, 0});
    VolumeBar &bar = _volumeBars.last();
    if (trade.isBuyerMaker)
        bar.sellVolume += trade.quantity;
    else
        bar.buyVolume += trade.quantity;
}

void OrderflowEngine::_updateFootprint(const AggTrade &trade) {
    const double bucket = FootprintCandle::bucketSize(trade.price);
    if (_footprintCandles.empty() || trade.time - _footprintCandles.back().time() >= _candleInterval.count())
        _footprintCandles.append(FootprintCandle(trade.time));
    _footprintCandles.last().addTrade(!trade.isBuyerMaker, trade.price, trade.quantity, bucket);
}

void OrderflowEngine::setCandleInterval(std::chrono::milliseconds interval) {
    if (_disposed)
        return;
    // The aggregator's interval counts too, so the first call rebuilds even when the engine's
    // own interval already matches.
    if (interval != _candleInterval || interval.count() != _candleAggregator.intervalMs())
        rebuildFromHistory(interval);
}

void OrderflowEngine::rebuildFromHistory(std::chrono::milliseconds interval) {
    if (_disposed)
        return;
    _candleInterval = interval;
    _fullRecomputeTradeDerivedState();
    Log::print(QStringLiteral("[INTERVAL] %1 selected=%2ms rawTrades=%3 aggregatedCandles=%4")
                   .arg(_symbol)
                   .arg(interval.count())
                   .arg(_trades.size())
                   .arg(_candleAggregator.candleCount()));
    _notifyState();
}

void OrderflowEngine::_fullRecomputeTradeDerivedState() {
    // Price history, insights and the heat-map stay as they are.
    _candleAggregator.rebuild(_candleInterval.count(), _trades);
    _footprintCandles.clear();
    _cvd = 0;
    _cvdHistory.clear();
    _vwapPriceVolume = 0;
    _vwapVolume = 0;
    _vwapHistory.clear();
    _highestPrice = 0;
    _lowestPrice = std::numeric_limits<double>::infinity();
    _volumeBars.clear();
    for (const AggTrade &trade : _trades) {
        _updateFootprint(trade);
        _updateCvd(trade);
        _updateVwap(trade);
        _updateVolumeBar(trade);
    }
}

} // namespace depth_map
