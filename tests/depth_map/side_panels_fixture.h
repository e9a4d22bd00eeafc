#pragma once

// The engine's trade-fed lists at their caps for the side-panel tests and benchmarks: 5000 trades
// over the last 40 minutes around 100000 (sells in runs, a few large prints), and 10000 points of
// the cumulative delta over the last hour, with a live view of the last hour.

#include "features/depth_map/data/models/agg_trade.h"
#include "features/depth_map/domain/capped_list.h"
#include "features/depth_map/domain/price_point.h"
#include "features/depth_map/presentation/depth_map_view.h"

#include <cmath>

namespace depth_map::fixture {

inline constexpr qint64 panelsNowMs = 1765000000000;

inline double panelsPrice(int i) {
    return 100000 + 70 * std::sin(i / 700.0) + 18 * std::sin(i / 37.0) + 4 * std::sin(i * 1.7);
}

inline CappedList<AggTrade> panelsTrades(int count = 5000) {
    CappedList<AggTrade> trades(5000);
    for (int i = 0; i < count; ++i) {
        const double hash = std::abs(std::sin(i * 12.9898) * 43758.5453);
        const double noise = hash - std::floor(hash);
        const double quantity = 0.002 + 0.4 * noise * noise + (i % 97 == 0 ? 6 : 0);
        const bool sell = std::sin(i / 120.0) + (noise - 0.5) < 0;
        trades.append(AggTrade{QStringLiteral("BTCUSDT"), std::round(panelsPrice(i) * 10) / 10, quantity,
                               panelsNowMs - qint64(count - i) * 480, sell});
    }
    return trades;
}

inline CappedList<PricePoint> panelsDelta(int count = 10000) {
    CappedList<PricePoint> delta(10000);
    double value = 0;
    for (int i = 0; i < count; ++i) {
        value += 0.8 * std::sin(i / 900.0) + 0.5 * std::sin(i / 31.0) - 0.05;
        delta.append(PricePoint{panelsNowMs - qint64(count - i) * 360, value});
    }
    return delta;
}

// `spanMs` up to the present and a fifth of the window ahead for the forward space, over the
// trades' prices.
inline DepthMapView panelsView(qint64 spanMs = 3600000, double volumeBand = 40) {
    DepthMapView view;
    view.priceMin = 99880;
    view.priceMax = 100120;
    view.timeStart = panelsNowMs - spanMs;
    view.timeEnd = panelsNowMs + spanMs / 4;
    view.liveNow = panelsNowMs;
    view.forwardRatio = 0.2;
    view.volumeBandHeight = volumeBand;
    return view;
}

} // namespace depth_map::fixture
