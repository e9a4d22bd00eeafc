#pragma once

#include "features/depth_map/domain/capped_list.h"
#include "features/depth_map/domain/heatmap_column.h"
#include "features/depth_map/domain/ohlc_candle.h"
#include "features/depth_map/presentation/depth_map_view.h"

#include <QList>
#include <QPointF>

#include <optional>
#include <utility>
#include <vector>

namespace depth_map {

class DepthMapViewportController;
class OrderflowEngine;
class SyncedOrderbook;
struct DepthMapSettings;

// The screen's per-frame arithmetic, on plain inputs so that it can be checked and measured
// without a screen. Times are epoch ms.
namespace view_compute {

// What a frame is computed from: the active engine, the viewport and the chart's own state.
struct ViewInputs {
    const OrderflowEngine &engine;
    const DepthMapViewportController &viewport;
    const DepthMapSettings &settings;
    double priceZoom = 1;
    double priceOffset = 0;
    std::optional<QPointF> hoverPos;
    qint64 nowMs = 0;
};

DepthMapView computeView(const ViewInputs &in);

// The candles' range between the two times (both included), padded by 5 %, zoomed about its middle
// and shifted; ±0.4 % of the price when no candle there has a range.
std::pair<double, double> autoFitPriceRange(const std::vector<OhlcCandle> &candles, qint64 startMs, qint64 endMs,
                                            double currentPrice, double priceZoom, double priceOffset);

// The columns from timeStart to timeEnd, both included, found by two binary searches.
QList<HeatmapColumn> visibleColumns(const CappedList<HeatmapColumn> &columns, const DepthMapView &view);

// The 20 best bids then the 20 best asks of a synced book; nothing before the sync.
QList<ForwardLevel> forwardLevels(const SyncedOrderbook &book);

// The window that `chartWidth` (600 when not positive) shows at `candleWidth` px per candle of
// `intervalMs`, between 5 s and 24 h.
qint64 windowMsFromCandleWidth(double chartWidth, double candleWidth, qint64 intervalMs);

// The candle width at which the window is no wider than the candles' span up to now; the width
// itself when it is already narrow enough or there are fewer than two candles.
double candleWidthClampedToData(double candleWidth, double chartWidth, qint64 intervalMs,
                                const std::vector<OhlcCandle> &candles, qint64 nowMs);

// The newest time an engine knows: now, its newest trade, the end of its newest candle, its newest column.
qint64 latestMs(const OrderflowEngine &engine, qint64 nowMs);

} // namespace view_compute

} // namespace depth_map
