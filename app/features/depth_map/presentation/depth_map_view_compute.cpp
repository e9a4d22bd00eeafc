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

void followVisibleColumns(QList<HeatmapColumn> &visible, const CappedList<HeatmapColumn> &columns,
                          const DepthMapView &view) {
    const auto byTime = [](const HeatmapColumn &c, qint64 t) { return c.time < t; };
    const auto lo = std::lower_bound(columns.begin(), columns.end(), view.timeStart, byTime);
    const auto hi =
        std::upper_bound(lo, columns.end(), view.timeEnd, [](qint64 t, const HeatmapColumn &c) { return t < c.time; });
    if (lo >= hi) {
        visible.clear();
        return;
    }
    if (!visible.isEmpty()) {
        // Where the kept run lies in the list now: its last column is still there (the same level
        // list, not an equal one), the columns before it follow it in the list, and those the engine
        // dropped at the front go here too; then its first column must be where the run says.
        const auto sameColumn = [](const HeatmapColumn &a, const HeatmapColumn &b) {
            return a.time == b.time && a.isSynthetic == b.isSynthetic && a.levels.constData() == b.levels.constData() &&
                   a.levels.size() == b.levels.size();
        };
        const auto last = std::lower_bound(columns.begin(), columns.end(), visible.back().time, byTime);
        if (last != columns.end() && sameColumn(*last, visible.back())) {
            const qsizetype gone = visible.size() - 1 - qsizetype(last - columns.begin());
            if (gone > 0)
                visible.remove(0, gone);
            const auto first = last - (visible.size() - 1);
            if (sameColumn(*first, visible.front()) && first < hi && last >= lo) {
                if (lo > first)
                    visible.remove(0, qsizetype(lo - first));
                if (last >= hi)
                    visible.resize(visible.size() - qsizetype(last - hi + 1));
                for (auto it = first; it > lo;) // older columns that entered, nearest first
                    visible.prepend(*--it);
                for (auto it = last + 1; it < hi; ++it)
                    visible.append(*it);
                return;
            }
        }
    }
    visible.clear();
    visible.reserve(qsizetype(hi - lo));
    for (auto it = lo; it != hi; ++it)
        visible.append(*it); // the levels are shared, not copied
}

void FollowedTrades::clear() {
    _kept.clear();
    _keptAt.clear();
    _source = nullptr;
    _sourceSize = 0;
}

void FollowedTrades::rebuild(const CappedList<AggTrade> &trades, double minTradeSize) {
    _kept.clear();
    _keptAt.clear();
    _base = 0;
    for (std::size_t i = 0; i < trades.size(); ++i)
        if (trades[i].quantity >= minTradeSize) {
            _kept.append(trades[i]);
            _keptAt.push_back(qint64(i));
        }
    _source = &trades;
    _sourceSize = trades.size();
    _sourceBack = trades.empty() ? AggTrade{} : trades.back();
    _minTradeSize = minTradeSize;
}

void FollowedTrades::follow(const CappedList<AggTrade> &trades, double minTradeSize) {
    if (_source != &trades || !(_minTradeSize == minTradeSize) || _sourceSize == 0 || trades.empty())
        return rebuild(trades, minTradeSize);
    // The newest trade of the last beat, looked for from the end: the trades since then follow it.
    const std::size_t n = trades.size();
    std::size_t j = n;
    for (std::size_t k = n; k-- > 0;)
        if (trades[k] == _sourceBack) {
            j = k;
            break;
        }
    if (j == n || j > _sourceSize - 1)
        return rebuild(trades, minTradeSize);
    const qint64 base = _base + qint64(_sourceSize - 1 - j); // dropped at the front since
    std::size_t drop = 0;
    while (drop < _keptAt.size() && _keptAt[drop] < base)
        ++drop;
    // What was kept and stays must still be where it was: otherwise the list changed in between.
    if (drop < _keptAt.size() && (!(trades[std::size_t(_keptAt[drop] - base)] == _kept[qsizetype(drop)]) ||
                                  !(trades[std::size_t(_keptAt.back() - base)] == _kept.back())))
        return rebuild(trades, minTradeSize);
    _kept.remove(0, qsizetype(drop));
    _keptAt.erase(_keptAt.begin(), _keptAt.begin() + std::ptrdiff_t(drop));
    for (std::size_t k = j + 1; k < n; ++k)
        if (trades[k].quantity >= minTradeSize) {
            _kept.append(trades[k]);
            _keptAt.push_back(base + qint64(k));
        }
    _base = base;
    _sourceSize = n;
    _sourceBack = trades.back();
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
