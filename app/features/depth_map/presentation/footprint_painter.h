#pragma once

#include "features/depth_map/domain/capped_list.h"
#include "features/depth_map/domain/footprint_candle.h"
#include "features/depth_map/presentation/depth_map_view.h"

#include <QSizeF>

class QColor;
class QPainter;
class QPointF;

namespace depth_map {

// The footprint candles over the heat-map plot: a small cell per traded price bucket of every candle
// in the window, green where buyers traded more and red otherwise, with the sell and buy volumes
// printed in its halves once cells are large enough. Made inside the chart's paint.
class FootprintPainter final {
public:
    // `candles` oldest first, read in place during `paint`.
    FootprintPainter(const CappedList<FootprintCandle> &candles, DepthMapView view);

    void paint(QPainter &painter, QSizeF size) const;

    // The time between candles: the first of the first nine gaps that is at least 1 ms, else 5 s.
    static qint64 candleSpacingMs(const CappedList<FootprintCandle> &candles);
    // The price step: the gap between the oldest candle's two lowest buckets, else 5.
    static double priceStep(const CappedList<FootprintCandle> &candles);
    // A volume as printed in a cell: no decimals from 10, one from 1, else two; empty below 0.001.
    static QString cellFigure(double value);

private:
    static void drawCellText(QPainter &painter, QPointF centre, const QColor &colour, double value, double maxWidth);

    const CappedList<FootprintCandle> &_candles;
    DepthMapView _view;
};

} // namespace depth_map
