#pragma once

#include "features/depth_map/presentation/candle_overlay_painter.h"
#include "features/depth_map/presentation/footprint_painter.h"
#include "features/depth_map/presentation/price_structure_painter.h"
#include "features/depth_map/presentation/trades_layer_painter.h"

#include <QSizeF>

#include <optional>

class QPainter;

namespace depth_map {

// The chart's foreground: the layer painters of one build stacked over whatever background was painted,
// price structure first, then footprint, trades and candles, so that each lies over the ones before.
// The absent ones are the layers switched off.
class LayerPainter final {
public:
    LayerPainter(PriceStructurePainter priceStructure, std::optional<FootprintPainter> footprint,
                 std::optional<TradesLayerPainter> trades, std::optional<CandleOverlayPainter> candles);

    void paint(QPainter &painter, QSizeF size) const;
    static bool shouldRepaint(const LayerPainter &) { return true; }

private:
    PriceStructurePainter _priceStructurePainter;
    std::optional<FootprintPainter> _footprintPainter;
    std::optional<TradesLayerPainter> _tradesPainter;
    std::optional<CandleOverlayPainter> _candlePainter;
};

} // namespace depth_map
