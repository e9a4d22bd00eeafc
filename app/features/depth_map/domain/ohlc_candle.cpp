/*
 * Folds trades, in call order, into one candle's prices and volumes.
 */
#include "features/depth_map/domain/ohlc_candle.h"

#include "features/depth_map/data/models/agg_trade.h"

#include <algorithm>

namespace depth_map {

void OhlcCandle::addTrade(const AggTrade &trade) {
    if (tradeCount == 0)
        open = trade.price;
    high = std::max(high, trade.price);
    low = std::min(low, trade.price);
    close = trade.price;
    // A buyer who was the maker was resting in the book, so the seller was the aggressor.
    if (trade.isBuyerMaker)
        sellVolume += trade.quantity;
    else
        buyVolume += trade.quantity;
    tradeCount += 1;
}

} // namespace depth_map
