#pragma once

#include <QtGlobal>

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace depth_map {

struct FootprintCell {
    double price = 0; // the bucket price
    double buyVolume = 0;
    double sellVolume = 0;

    friend bool operator==(const FootprintCell &, const FootprintCell &) = default;
};

// One candle's volume split by price bucket and aggressor side; opened by the trade at `time`.
class FootprintCandle final {
public:
    explicit FootprintCandle(qint64 time) : _time(time) {}

    // The bucket size of a trade price; every comparison is strictly greater (exactly 50000 → 2).
    static double bucketSize(double price);

    void addTrade(bool isBuy, double price, double quantity, double bucketSize);

    qint64 time() const { return _time; }
    // In the order their buckets were first met.
    const std::vector<FootprintCell> &cells() const { return _cells; }
    double totalBuyVolume() const { return _totalBuyVolume; }
    double totalSellVolume() const { return _totalSellVolume; }

private:
    qint64 _time;
    std::vector<FootprintCell> _cells;
    std::unordered_map<double, std::uint32_t> _cellIndex; // bucket price → index in _cells
    double _totalBuyVolume = 0;
    double _totalSellVolume = 0;
};

} // namespace depth_map
