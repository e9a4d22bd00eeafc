#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QtGlobal>

#include <optional>

namespace depth_map {

// The frame's mapping between time, price and the plot's pixels, made once per build of the chart and
// shared by every painter of that frame. Times are epoch milliseconds.
struct DepthMapView {
    double priceMin = 0;              // at the bottom edge of the plot
    double priceMax = 1;              // at the top edge
    qint64 timeStart = 0;             // at the left edge
    qint64 timeEnd = 0;               // at the right edge, after the forward space
    std::optional<QPointF> crosshair; // pointer position, plot coordinates
    double intensity = 0.7;           // brightness factor of the heat-map cells
    std::optional<qint64> liveNow;    // the present while following live data
    double forwardRatio = 0;          // share of the plot ahead of the live edge
    double volumeBandHeight = 0;      // the volume strip under the plot, 0 while hidden
    // The frame's start lies this far (under a millisecond) after `timeStart`, on the pixel grid the
    // kept frames share; 0 for a view that is not placed on it.
    double gridShiftMs = 0;

    qint64 windowMs() const { return timeEnd - timeStart; }

    // No guard: with an empty window the result is infinite or NaN, so callers test windowMs() first.
    double timeToX(qint64 timeMs, double width) const {
        return (double(timeMs - timeStart) - gridShiftMs) / double(windowMs()) * width;
    }
    qint64 xToTimeMs(double x, double width) const {
        return timeStart + qint64(x / width * double(windowMs())); // truncated toward zero
    }
    double priceToY(double price, double height) const {
        const double range = priceMax - priceMin;
        if (!(range > 0))
            return height / 2;
        return height - (price - priceMin) / range * height;
    }
    double yToPrice(double y, double height) const { return priceMax - y / height * (priceMax - priceMin); }
};

// One level of the live book drawn in the forward space.
struct ForwardLevel {
    double price = 0;
    double quantity = 0;
    bool isBid = false;
};

// The chart canvas: the price axis is 64 px at the right over the whole height, the time axis 24 px at
// the bottom, and the volume strip lies between the plot and the time axis.
inline constexpr double chartPriceAxisWidth = 64;
inline constexpr double chartTimeAxisHeight = 24;

// The plot of a chart canvas of `size`; empty (not positive width or height) when there is no room.
inline QRectF chartPlotRect(QSizeF size, double volumeBandHeight) {
    return QRectF(0, 0, size.width() - chartPriceAxisWidth, size.height() - chartTimeAxisHeight - volumeBandHeight);
}

} // namespace depth_map
