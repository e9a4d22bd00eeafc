#pragma once

// An hour of heat-map history around 100000 with a moving book, for the painter tests and benchmarks:
// one column every 100 ms (50 bids and 50 asks 2 apart), best prices every 500 ms, one-second volume
// bars, 20 + 20 forward levels from the newest column and a live view with a crosshair.

#include "features/depth_map/domain/bbo_point.h"
#include "features/depth_map/domain/capped_list.h"
#include "features/depth_map/domain/heatmap_column.h"
#include "features/depth_map/domain/volume_bar.h"
#include "features/depth_map/presentation/depth_map_view.h"

#include <QList>

#include <algorithm>
#include <cmath>

namespace depth_map::fixture {

inline constexpr qint64 fixtureNowMs = 1765000000000; // a whole second
inline constexpr double fixtureTick = 2;

// A quantity that depends only on the price, so that resting orders persist through time; every
// price that is a multiple of 50 holds a wall.
inline double fixtureQuantity(double price, qsizetype column) {
    const double hash = std::abs(std::sin(price * 12.9898) * 43758.5453);
    double q = 0.5 + 4 * (hash - std::floor(hash));
    if (std::fmod(price, 50) == 0)
        q += 30 + 10 * std::sin(double(column) / 900);
    return q;
}

inline double fixtureMid(qsizetype column) {
    return 100000 + 60 * std::sin(double(column) / 5200) + 15 * std::sin(double(column) / 230);
}

struct HeatmapFixture {
    QList<HeatmapColumn> columns;
    CappedList<BboPoint> bbo{36000};
    CappedList<VolumeBar> volumeBars{3600};
    QList<ForwardLevel> forward;
    double currentPrice = 0;
};

inline HeatmapFixture makeHeatmapFixture(qsizetype count = 36000) {
    HeatmapFixture f;
    f.columns.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        HeatmapColumn column;
        column.time = fixtureNowMs - (count - 1 - i) * 100;
        const double bestBid = std::floor(fixtureMid(i) / fixtureTick) * fixtureTick;
        column.levels.reserve(100);
        for (int k = 0; k < 50; ++k) {
            const double price = bestBid - k * fixtureTick;
            column.levels.append({price, fixtureQuantity(price, i)});
        }
        for (int k = 0; k < 50; ++k) {
            const double price = bestBid + fixtureTick + k * fixtureTick;
            column.levels.append({price, fixtureQuantity(price, i)});
        }
        if (i % 5 == 0)
            f.bbo.append({column.time, bestBid, bestBid + fixtureTick});
        if (i % 10 == 0) {
            const double swing = std::sin(double(i) / 70);
            f.volumeBars.append({column.time, 2 + 3 * std::abs(swing) + (swing > 0 ? 2 : 0),
                                 2 + 3 * std::abs(std::cos(double(i) / 90)) + (swing < 0 ? 2 : 0)});
        }
        f.columns.append(std::move(column));
    }
    if (!f.columns.isEmpty()) {
        const HeatmapLevels &last = f.columns.back().levels;
        for (int k = 0; k < 20; ++k)
            f.forward.append({last[k].price, last[k].quantity, true});
        for (int k = 0; k < 20; ++k)
            f.forward.append({last[50 + k].price, last[50 + k].quantity, false});
        f.currentPrice = last[0].price + fixtureTick / 2;
    }
    return f;
}

// A live view of the last `spanMs` up to the present with the forward space of `ratio` ahead.
inline DepthMapView fixtureView(qint64 spanMs = 3600000, double ratio = 0.2) {
    DepthMapView view;
    view.priceMin = 99700;
    view.priceMax = 100300;
    view.timeStart = fixtureNowMs - spanMs;
    view.timeEnd = fixtureNowMs + qint64(double(spanMs) * ratio / (1 - ratio));
    view.crosshair = QPointF(700, 400);
    view.intensity = 0.7;
    view.liveNow = fixtureNowMs;
    view.forwardRatio = ratio;
    view.volumeBandHeight = 40;
    return view;
}

// The columns whose time lies in the view's window, as the screen finds them.
inline QList<HeatmapColumn> fixtureVisible(const QList<HeatmapColumn> &columns, const DepthMapView &view) {
    const auto first = std::lower_bound(columns.begin(), columns.end(), view.timeStart,
                                        [](const HeatmapColumn &c, qint64 t) { return c.time < t; });
    const auto last = std::upper_bound(first, columns.end(), view.timeEnd,
                                       [](qint64 t, const HeatmapColumn &c) { return t < c.time; });
    return columns.mid(first - columns.begin(), last - first);
}

} // namespace depth_map::fixture
