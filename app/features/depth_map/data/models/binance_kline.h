#pragma once

#include <QJsonArray>

namespace depth_map {

// One one-minute kline of the exchange.
struct BinanceKline {
    qint64 openTime = 0; // epoch ms
    double open = 0;
    double high = 0;
    double low = 0;
    double close = 0;
    double volume = 0; // base asset
    qint64 tradeCount = 0;
    double aggressiveBuyVolume = 0; // base asset; 0 when the exchange's row has no such item

    // One kline array; throws OutsideError when an item is missing or mistyped.
    static BinanceKline fromList(const QJsonArray &array);
};

} // namespace depth_map
