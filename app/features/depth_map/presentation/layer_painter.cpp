#include "features/depth_map/presentation/layer_painter.h"

#include <utility>

namespace depth_map {

LayerPainter::LayerPainter(PriceStructurePainter priceStructure, std::optional<FootprintPainter> footprint,
                           std::optional<TradesLayerPainter> trades, std::optional<CandleOverlayPainter> candles)
    : _priceStructurePainter(std::move(priceStructure))
    , _footprintPainter(std::move(footprint))
    , _tradesPainter(std::move(trades))
    , _candlePainter(std::move(candles)) {}

void LayerPainter::paint(QPainter &painter, QSizeF size) const {
    // Each layer derives the plot from the same size and clips itself to it.
    _priceStructurePainter.paint(painter, size);
    if (_footprintPainter)
        _footprintPainter->paint(painter, size);
    if (_tradesPainter)
        _tradesPainter->paint(painter, size);
    if (_candlePainter)
        _candlePainter->paint(painter, size);
}

} // namespace depth_map
