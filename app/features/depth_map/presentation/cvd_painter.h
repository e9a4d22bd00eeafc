#pragma once

#include "features/depth_map/domain/capped_list.h"
#include "features/depth_map/domain/price_point.h"
#include "features/depth_map/presentation/depth_map_view.h"

#include <QSizeF>

class QPainter;

namespace depth_map {

// The cumulative volume delta over the chart's time window, as a line over a faint area, in the
// strip under the heat map (the strip's paint area stops where the chart's price axis begins, so
// its x lines up with the plot). The scale is fitted to the visible points, so the curve always
// spans the strip's height; the colour follows the sign of the last visible value.
class CvdPainter final {
public:
    static constexpr quint32 buyColour = 0xFF00AA44;
    static constexpr quint32 sellColour = 0xFFDD2222;

    // Reads the engine's list in place during `paint`.
    CvdPainter(const CappedList<PricePoint> &history, DepthMapView view);

    void paint(QPainter &painter, QSizeF size) const;
    static bool shouldRepaint(const CvdPainter &) { return true; }

private:
    const CappedList<PricePoint> &_history;
    DepthMapView _view;
};

} // namespace depth_map
