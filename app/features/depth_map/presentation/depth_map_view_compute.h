#pragma once

#include "features/depth_map/data/models/agg_trade.h"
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

// `visible` made the columns from timeStart to timeEnd again, reusing what it holds: while it is
// still a run of the engine's list (the engine appends and trims at the ends), only the columns that
// left or entered the window are removed or copied; otherwise it is rebuilt.
void followVisibleColumns(QList<HeatmapColumn> &visible, const CappedList<HeatmapColumn> &columns,
                          const DepthMapView &view);

// The trades of at least a size, in their stored order, following an engine's list from beat to
// beat: the trades the engine dropped at the front are dropped and its new ones appended, and the
// list is filtered again only when the size, the engine or its list otherwise changed.
class FollowedTrades final {
public:
    void follow(const CappedList<AggTrade> &trades, double minTradeSize);
    void clear();
    const QList<AggTrade> &trades() const { return _kept; }

private:
    void rebuild(const CappedList<AggTrade> &trades, double minTradeSize);

    QList<AggTrade> _kept;
    std::vector<qint64> _keptAt; // each kept trade's position in the engine's list, counted from `_base`
    qint64 _base = 0;            // the count of the engine's trades dropped at the front so far
    const CappedList<AggTrade> *_source = nullptr;
    std::size_t _sourceSize = 0;
    AggTrade _sourceBack;
    double _minTradeSize = 0;
};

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
