#pragma once

#include "features/depth_map/domain/capped_list.h"
#include "features/depth_map/domain/ohlc_candle.h"
#include "features/depth_map/domain/price_point.h"
#include "features/depth_map/presentation/depth_map_view.h"

#include <QSizeF>

#include <vector>

class QColor;
class QPainter;
class QString;

namespace depth_map {

class StructureLineBlender;

// The price structure under the other layers of the chart, bottom to top: the trail of traded
// prices, the running VWAP with its label, dashed levels at the highest and lowest traded price, and
// consolidation zones found in the candles, with an arrow where the price has left the latest one.
// Made inside the chart's paint whatever the settings.
class PriceStructurePainter final {
public:
    // The lists are read in place during `paint`. `lowestPrice` is 0 until the first trade;
    // `candlesShown` (the candle overlay is on) dims the trail.
    PriceStructurePainter(const CappedList<PricePoint> &priceHistory, const CappedList<PricePoint> &vwapHistory,
                          const std::vector<OhlcCandle> &candles, double highestPrice, double lowestPrice,
                          DepthMapView view, bool candlesShown);

    void paint(QPainter &painter, QSizeF size) const;

    // The parts that move with time (the trail, the VWAP line, the zones and their arrows), which the
    // chart keeps from frame to frame, or those that stay in place (the dashed session levels with
    // their labels and the VWAP label), drawn over the kept ones at every frame.
    enum class Parts { all, moving, fixed };
    PriceStructurePainter &only(Parts parts) {
        _parts = parts;
        return *this;
    }
    // The points a line over `points` visits: the first of each run of the clock two pixels long (so
    // that a window moved by whole pixels visits the same ones) and the newest.
    static std::vector<QPointF> linePoints(const CappedList<PricePoint> &points, const DepthMapView &view, double w,
                                           double h);

    // A consolidation zone: candles `first` … `last` whose whole range is at most 0.15 % of its middle.
    struct Zone {
        std::size_t first;
        std::size_t last;
        double high;
        double low;
        friend bool operator==(const Zone &, const Zone &) = default;
    };
    // The zones of one forward pass: at least ten candles each, never overlapping; none below 12 candles.
    static std::vector<Zone> findZones(const std::vector<OhlcCandle> &candles);
    // Every how many points the trail (`perPoints` 800) and the VWAP line (600) visit one.
    static std::size_t decimationStep(std::size_t count, std::size_t perPoints);

private:
    void drawPriceTrail(QPainter &painter, double w, double h, StructureLineBlender *blender) const;
    void drawVwap(QPainter &painter, double w, double h, StructureLineBlender *blender) const;
    void drawVwapLabel(QPainter &painter, double w, double h) const;
    void drawSessionLevels(QPainter &painter, double w, double h) const;
    void drawDashedLevel(QPainter &painter, double w, double h, const QColor &colour, const QString &label,
                         double price) const;
    void drawRangeZones(QPainter &painter, double w, double h, StructureLineBlender *blender) const;
    static void drawBreakoutArrow(QPainter &painter, bool up, double x, double y);

    const CappedList<PricePoint> &_priceHistory;
    const CappedList<PricePoint> &_vwapHistory;
    const std::vector<OhlcCandle> &_candles;
    double _highestPrice;
    double _lowestPrice;
    DepthMapView _view;
    bool _candlesShown;
    Parts _parts = Parts::all;
};

} // namespace depth_map
