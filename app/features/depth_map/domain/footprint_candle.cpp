/*
 * Splits traded volume into price buckets. Callers pick a step with bucketSize and pass it to
 * addTrade; one candle needs the same step throughout.
 */
#include "features/depth_map/domain/footprint_candle.h"

#include "utils/fixed_decimals.h"

namespace depth_map {

double FootprintCandle::bucketSize(double price) {
    if (price > 50000)
        return 5;
    if (price > 10000)
        return 2;
    if (price > 1000)
        return 0.5;
    if (price > 100)
        return 0.1;
    return 0.01;
}

// With a step of 5, a price of 60003 gives 12000.6, rounds to 12001 and lands in bucket 60005.
void FootprintCandle::addTrade(bool isBuy, double price, double quantity, double bucketSize) {
    // The same bucket always gives the same product, so the real serves as the key.
    const double bucket = roundHalfAwayFromZero(price / bucketSize) * bucketSize;
    // The index stored is that of the cell pushed next.
    auto [it, inserted] = _cellIndex.try_emplace(bucket, std::uint32_t(_cells.size()));
    if (inserted)
        _cells.push_back(FootprintCell{bucket, 0, 0});
    FootprintCell &cell = _cells[it->second];
    if (isBuy) {
        cell.buyVolume += quantity;
        _totalBuyVolume += quantity;
    } else {
        cell.sellVolume += quantity;
        _totalSellVolume += quantity;
    }
}

} // namespace depth_map
