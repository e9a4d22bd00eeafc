#pragma once

// The chart layers' data over the heat-map fixture's prices, for the layer pictures and the benchmark:
// four hours of 1-minute candles up to the present (a slow dip before the recorded hour, and a rally
// in the last two minutes out of the latest range), 5000 trades over the last 50 minutes with the
// price and VWAP points the engine keeps for them, and 2000 footprint candles, one a minute.

#include "features/depth_map/data/models/agg_trade.h"
#include "features/depth_map/domain/capped_list.h"
#include "features/depth_map/domain/footprint_candle.h"
#include "features/depth_map/domain/ohlc_candle.h"
#include "features/depth_map/domain/price_point.h"
#include "heatmap_fixture.h"

#include <QList>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace depth_map::fixture {

inline constexpr qint64 layersMinuteMs = 60000;
inline constexpr qint64 layersLastCandleMs = fixtureNowMs / layersMinuteMs * layersMinuteMs;
inline constexpr qint64 layersHourStartMs = fixtureNowMs - 35999 * 100; // the heat map's first column
inline constexpr qint64 layersRallyMs = 150000;

// Deterministic noise in [0, 1).
inline double layersHash(double seed) {
    const double v = std::abs(std::sin(seed * 78.233 + 0.5) * 43758.5453);
    return v - std::floor(v);
}

// The traded price at `t`: the heat map's mid price, continued before its hour by a slow dip, and
// lifted by a rally over the last 150 seconds.
inline double layersPrice(qint64 t) {
    const double column = double(t - layersHourStartMs) / 100;
    double price = 100000 + 60 * std::sin(column / 5200) + 15 * std::sin(column / 230);
    if (t < layersHourStartMs) {
        const double u = double(layersHourStartMs - t) / (3 * 3600000.0);
        price -= 140 * std::pow(std::sin(std::numbers::pi * u), 2);
    }
    if (t > fixtureNowMs - layersRallyMs)
        price += 90 * double(t - (fixtureNowMs - layersRallyMs)) / double(layersRallyMs);
    return price;
}

struct LayersFixture {
    std::vector<OhlcCandle> candles;
    QList<AggTrade> trades;
    CappedList<PricePoint> priceHistory{5000};
    CappedList<PricePoint> vwapHistory{5000};
    CappedList<FootprintCandle> footprint{2000};
    double highestPrice = 0;
    double lowestPrice = std::numeric_limits<double>::infinity();
};

inline LayersFixture makeLayersFixture(int candleCount = 240, int tradeCount = 5000, int footprintCount = 2000) {
    LayersFixture f;
    // Candles from a price sampled every 5 s.
    for (int k = candleCount - 1; k >= 0; --k) {
        const qint64 start = layersLastCandleMs - qint64(k) * layersMinuteMs;
        OhlcCandle c{start, 0, -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(), 0, 0,
                     0,     0};
        for (int s = 0; s < 12; ++s) {
            const qint64 t = start + s * 5000;
            if (t > fixtureNowMs)
                break;
            const double p = layersPrice(t) + 4 * (layersHash(double(t) / 5000) - 0.5);
            if (s == 0)
                c.open = p;
            c.high = std::max(c.high, p);
            c.low = std::min(c.low, p);
            c.close = p;
            (layersHash(double(t) / 7000) < 0.5 ? c.buyVolume : c.sellVolume) += 1 + 3 * layersHash(double(t));
            c.tradeCount += 8;
        }
        f.candles.push_back(c);
    }

    // Trades over the last 50 minutes, mostly small with a few large ones.
    const qint64 tradeSpan = 3000000;
    double pv = 0;
    double volume = 0;
    for (int i = 0; i < tradeCount; ++i) {
        AggTrade trade;
        trade.symbol = QStringLiteral("BTCUSDT");
        trade.time = fixtureNowMs - tradeSpan + qint64(double(tradeSpan) * (i + 1) / tradeCount);
        trade.price = std::round((layersPrice(trade.time) + 3 * (layersHash(i) - 0.5)) * 10) / 10;
        const double size = layersHash(i * 1.7);
        trade.quantity = 0.002 + 0.5 * std::pow(size, 4) + (size > 0.985 ? 4 * layersHash(i * 2.3) : 0);
        trade.isBuyerMaker = layersHash(i * 3.1) < 0.5;
        f.trades.append(trade);
        f.priceHistory.append({trade.time, trade.price});
        pv += trade.price * trade.quantity;
        volume += trade.quantity;
        f.vwapHistory.append({trade.time, pv / volume});
        f.highestPrice = std::max(f.highestPrice, trade.price);
        f.lowestPrice = std::min(f.lowestPrice, trade.price);
    }

    // Footprint candles opened by a trade shortly after each minute, with volume in every 5-wide bucket
    // the minute's price crossed.
    for (int k = footprintCount - 1; k >= 0; --k) {
        const qint64 start = layersLastCandleMs - qint64(k) * layersMinuteMs + 1200;
        FootprintCandle candle(start);
        for (int s = 0; s < 12; ++s) {
            const qint64 t = start + s * 5000;
            if (t > fixtureNowMs)
                break;
            const double p = layersPrice(t);
            for (int b = -2; b <= 2; ++b) {
                const double seed = double(t) / 3000 + b;
                candle.addTrade(true, p + 5 * b, (2.5 - std::abs(b)) * layersHash(seed) * 3, 5);
                candle.addTrade(false, p + 5 * b, (2.5 - std::abs(b)) * layersHash(seed + 0.37) * 3, 5);
            }
        }
        f.footprint.append(std::move(candle));
    }
    return f;
}

// The chart's lowest price as the screen passes it: 0 before the first trade.
inline double layersLowestForChart(const LayersFixture &f) {
    return std::isfinite(f.lowestPrice) ? f.lowestPrice : 0;
}

} // namespace depth_map::fixture
