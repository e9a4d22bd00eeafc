#pragma once

#include "features/depth_map/data/models/agg_trade.h"
#include "features/depth_map/presentation/depth_map_view.h"

#include <QList>
#include <QSizeF>

#include <cstddef>

class QPainter;

namespace depth_map {

// The recent trades as translucent dots over the heat-map plot: every pixel column's trades become
// one dot at their volume-weighted price, sized by the square root of its volume against the largest
// column's and coloured by the side that traded more. Made inside the chart's paint.
class TradesLayerPainter final {
public:
    // `trades` is the chart's filtered copy for this build, oldest first, read during `paint`.
    TradesLayerPainter(const QList<AggTrade> &trades, DepthMapView view, double dotScale);

    void paint(QPainter &painter, QSizeF size) const;
    // The largest bucket's volume on a canvas of `size`, which scales every dot: 0 for none.
    double maxBucketVolume(QSizeF size) const;

    // The radius of a column's dot: (√volume ÷ √maxVolume × dotScale × 18 + 2.5) × 0.6.
    static double dotRadius(double volume, double maxVolume, double dotScale);

    // What painting keeps for the next frames (the dots' masks), and its release when the chart goes.
    static std::size_t heldBufferBytes();
    static void releaseBuffers();

private:
    double collectBuckets(double w) const;

    const QList<AggTrade> &_trades;
    DepthMapView _view;
    double _dotScale;
};

} // namespace depth_map
