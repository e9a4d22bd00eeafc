#include "features/depth_map/presentation/depth_map_view_compute.h"

#include "features/depth_map/data/models/depth_map_settings.h"
#include "features/depth_map/data/models/synced_orderbook.h"
#include "features/depth_map/domain/orderflow_engine.h"
#include "features/depth_map/presentation/depth_map_viewport_controller.h"

#include <algorithm>
#include <cmath>

namespace depth_map::view_compute {

namespace {

constexpr qint64 fallbackWindowMs = DepthMapViewportController::initialWindowMs;
constexpr double fallbackChartWidth = 600;
constexpr int forwardLevelsPerSide = 20;

double usableChartWidth(double chartWidth) {
    return chartWidth > 0 ? chartWidth : fallbackChartWidth; // NaN fails the test too
}

} // namespace

DepthMapView computeView(const ViewInputs &in) {
    const double r = DepthMapViewportController::clampForwardRatio(in.settings.forwardSpaceRatio);
    const double p = in.engine.currentPrice();
    const bool known = p != 0; // NaN counts as known
    const double band = in.settings.showVolumeBars ? in.settings.volumeBarHeight : 0;
    const DepthMapViewportController &vp = in.viewport;
    const bool live = vp.mode == DepthMapViewportMode::followLive;

    DepthMapView v;
    v.intensity = in.settings.heatmapIntensity;
    if (vp.initialized) {
        v.timeStart = vp.startMs;
        v.timeEnd = vp.endMs + DepthMapViewportController::forwardExtensionMs(vp.endMs - vp.startMs, r);
        v.liveNow = live ? std::optional<qint64>(in.nowMs) : std::nullopt;
        v.forwardRatio = r;
        if (known) {
            const auto candles = in.engine.candles();
            std::tie(v.priceMin, v.priceMax) =
                autoFitPriceRange(*candles, vp.startMs, vp.endMs, p, in.priceZoom, in.priceOffset);
            v.crosshair = in.hoverPos;
            v.volumeBandHeight = band;
        } else {
            v.priceMin = 0;
            v.priceMax = 1;
        }
        return v;
    }
    v.timeStart = in.nowMs - fallbackWindowMs;
    if (known) {
        v.timeEnd = in.nowMs + DepthMapViewportController::forwardExtensionMs(fallbackWindowMs, r);
        const auto candles = in.engine.candles();
        std::tie(v.priceMin, v.priceMax) =
            autoFitPriceRange(*candles, v.timeStart, in.nowMs, p, in.priceZoom, in.priceOffset);
        v.crosshair = in.hoverPos;
        v.liveNow = in.nowMs;
        v.forwardRatio = r;
        v.volumeBandHeight = band;
    } else {
        v.timeEnd = in.nowMs;
        v.priceMin = 0;
        v.priceMax = 1;
    }
    return v;
}

std::pair<double, double> autoFitPriceRange(const std::vector<OhlcCandle> &candles, qint64 startMs, qint64 endMs,
                                            double p, double priceZoom, double priceOffset) {
    bool any = false;
    double lo = 0;
    double hi = 0;
    // Oldest first: the window is one contiguous run of the list.
    const auto first = std::lower_bound(candles.begin(), candles.end(), startMs,
                                        [](const OhlcCandle &c, qint64 t) { return c.time < t; });
    for (auto it = first; it != candles.end() && it->time <= endMs; ++it) {
        if (!any) {
            lo = it->low;
            hi = it->high;
            any = true;
        } else {
            lo = std::min(lo, it->low);
            hi = std::max(hi, it->high);
        }
    }
    if (!any || hi <= lo) {
        hi = p + 0.004 * p;
        lo = p - 0.004 * p;
    }
    const double pad = (hi - lo) * 0.05;
    const double mid = ((lo - pad) + (hi + pad)) / 2;
    const double half = ((hi + pad) - (lo - pad)) / 2 / priceZoom;
    return {mid - half + priceOffset, mid + half + priceOffset};
}

QList<HeatmapColumn> visibleColumns(const CappedList<HeatmapColumn> &columns, const DepthMapView &view) {
    if (columns.empty())
        return {};
    const auto lo = std::lower_bound(columns.begin(), columns.end(), view.timeStart,
                                     [](const HeatmapColumn &c, qint64 t) { return c.time < t; });
    const auto hi =
        std::upper_bound(lo, columns.end(), view.timeEnd, [](qint64 t, const HeatmapColumn &c) { return t < c.time; });
    if (lo >= hi)
        return {};
    QList<HeatmapColumn> out;
    out.reserve(qsizetype(hi - lo));
    for (auto it = lo; it != hi; ++it)
        out.append(*it); // the levels are shared, not copied
    return out;
}

QList<ForwardLevel> forwardLevels(const SyncedOrderbook &book) {
    QList<ForwardLevel> out;
    if (!book.synced())
        return out;
    out.reserve(2 * forwardLevelsPerSide);
    int n = 0;
    for (auto it = book.bids().begin(); it != book.bids().end() && n < forwardLevelsPerSide; ++it, ++n)
        out.append(ForwardLevel{it->first, it->second, true});
    n = 0;
    for (auto it = book.asks().begin(); it != book.asks().end() && n < forwardLevelsPerSide; ++it, ++n)
        out.append(ForwardLevel{it->first, it->second, false});
    return out;
}

qint64 windowMsFromCandleWidth(double chartWidth, double candleWidth, qint64 intervalMs) {
    const double w = usableChartWidth(chartWidth);
    const double window = std::round(w / candleWidth * double(intervalMs));
    if (!(window >= 5000)) // NaN included
        return 5000;
    return window > 86400000 ? 86400000 : qint64(window);
}

double candleWidthClampedToData(double candleWidth, double chartWidth, qint64 intervalMs,
                                const std::vector<OhlcCandle> &candles, qint64 nowMs) {
    if (candles.size() < 2)
        return candleWidth;
    const qint64 span = nowMs - candles.front().time;
    if (span <= 0)
        return candleWidth;
    const double minWidth = usableChartWidth(chartWidth) * double(intervalMs) / double(span);
    return candleWidth < minWidth ? minWidth : candleWidth;
}

qint64 latestMs(const OrderflowEngine &engine, qint64 nowMs) {
    qint64 latest = nowMs;
    if (!engine.trades().empty())
        latest = std::max(latest, engine.trades().back().time);
    const auto candles = engine.candles();
    if (!candles->empty())
        latest = std::max(latest, candles->back().time + engine.candleIntervalMs());
    if (!engine.columns().empty())
        latest = std::max(latest, engine.columns().back().time);
    return latest;
}

} // namespace depth_map::view_compute
