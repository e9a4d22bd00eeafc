#pragma once

#include "features/depth_map/domain/ohlc_candle.h"
#include "features/depth_map/presentation/depth_map_view.h"

#include <QSizeF>

#include <vector>

class QPainter;

namespace depth_map {

// The symbol's OHLC candles over the heat-map plot. When a candle of the engine's interval would be
// narrower than a pixel, the candles are merged into clock-aligned candles of a coarser "nice"
// interval, so the chart always shows at least a pixel per candle. Made inside the chart's paint,
// painted last by the layer stack.
class CandleOverlayPainter final {
public:
    // `candles` ascending by time, read in place during `paint`; `intervalMs` their own interval.
    CandleOverlayPainter(const std::vector<OhlcCandle> &candles, DepthMapView view, qint64 intervalMs);

    void paint(QPainter &painter, QSizeF size) const;

    // The display interval for candles of `intervalMs` that would be `pxPerCandle` wide: the first
    // entry of the 1 s … 4 h table that makes them at least a pixel wide and is a multiple of
    // `intervalMs`, else the smallest such multiple, at most 4 h (the largest multiple under it).
    static qint64 niceDisplayInterval(qint64 intervalMs, double pxPerCandle);
    // `candles` merged into buckets of `displayMs` aligned to its multiples, keeping those that start
    // from two display intervals before `startMs` to one after `endMs`; ascending.
    static std::vector<OhlcCandle> aggregateTimeAligned(const std::vector<OhlcCandle> &candles, qint64 displayMs,
                                                        qint64 startMs, qint64 endMs);

    static constexpr qint64 maxDisplayIntervalMs = 14400000;

private:
    const std::vector<OhlcCandle> &_candles;
    DepthMapView _view;
    qint64 _intervalMs;

    // The rendered count of the last diagnostic line, shared by every painter of both symbols, so
    // the line appears only when what the chart shows changes.
    static inline int _lastLoggedCount = -1;
};

} // namespace depth_map
