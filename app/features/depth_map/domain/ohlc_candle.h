#pragma once

#include <QtGlobal>

namespace depth_map {

struct AggTrade;

// One candle; its creator sets every field.
struct OhlcCandle {
    qint64 time; // start of the candle, epoch ms
    double open;
    double high;
    double low;
    double close;
    double buyVolume;  // quantity of aggressive buyers
    double sellVolume; // quantity of aggressive sellers
    qint64 tradeCount;

    void addTrade(const AggTrade &trade);

    friend bool operator==(const OhlcCandle &, const OhlcCandle &) = default;
};

} // namespace depth_map
