#pragma once

#include "features/depth_map/domain/bbo_point.h"
#include "features/depth_map/domain/capped_list.h"
#include "features/depth_map/domain/heatmap_column.h"
#include "features/depth_map/domain/volume_bar.h"
#include "features/depth_map/presentation/depth_map_view.h"

#include <QColor>
#include <QList>
#include <QRectF>
#include <QSizeF>

#include <cstddef>

class QPainter;

namespace depth_map {

// The chart's ground while the heat map is switched off.
class EmptyBgPainter final {
public:
    void paint(QPainter &painter, QSizeF size) const;
    // The picture depends only on the size, and a new size repaints anyway.
    static bool shouldRepaint(const EmptyBgPainter &) { return false; }
};

// The chart's background while the heat map is on: the book's history as cells on a logarithmic
// scale, the grid, the overlays (liquidity bands, best bid and ask, the live book in the forward space,
// price line, NOW, crosshair, volume bars) and both axes. Made inside the chart's paint; it reads its
// inputs only during `paint` and keeps nothing.
class HeatmapPainter final {
public:
    HeatmapPainter(const QList<HeatmapColumn> &columns, double currentPrice, DepthMapView view,
                   const QList<ForwardLevel> &forwardLevels, double syntheticFade,
                   const CappedList<BboPoint> &bboHistory, bool showBbo, const CappedList<VolumeBar> &volumeBars,
                   bool showVolumeBars, bool showLiquidityWalls, double orderSizeFilter);

    void paint(QPainter &painter, QSizeF size) const;
    static bool shouldRepaint(const HeatmapPainter &) { return true; }

    // The crosshair alone, its lines in the plot and its labels on the axes, as `paint` draws it for
    // `view.crosshair` (none without one): the chart lays it over its cached frame.
    static void paintCrosshair(QPainter &painter, QSizeF size, const DepthMapView &view, bool showVolumeBars);

    // The buffers the cell pass and the liquidity bands keep from frame to frame on this thread, which
    // grow with the history drawn: their size in bytes, and their release when the screen closes.
    static std::size_t heldBufferBytes();
    static void releaseBuffers();

    // The cell colour ramp at `t` (0 to 1); above 1 or NaN the last stop.
    static QColor heatColor(double t);
    // A 1, 2 or 5 times a power of ten near `rough`; 1 for a non-positive or non-finite value.
    static double niceStep(double rough);
    // The clock-aligned tick step for a window drawn `width` pixels wide.
    static qint64 adaptiveTimeStepMs(qint64 windowMs, double width);
    // Every how many columns one is used, so that drawn columns are at least 0.8 px apart.
    static qsizetype columnStride(qint64 windowMs, double width);

private:
    void paintHeatmapCells(QPainter &painter, double w, double h) const;
    void drawGrid(QPainter &painter, double w, double h) const;
    void drawTimeAxis(QPainter &painter, const QRectF &plot, double volH) const;
    void drawPriceAxis(QPainter &painter, QSizeF size, const QRectF &plot) const;
    void drawLiquidityHighlights(QPainter &painter, double w, double h) const;
    void drawBboLines(QPainter &painter, double w, double h) const;
    void drawCob(QPainter &painter, double w, double h) const;
    void drawPriceLine(QPainter &painter, double w, double h) const;
    void drawNowMarker(QPainter &painter, double w, double h) const;
    static void drawCrosshairLines(QPainter &painter, const DepthMapView &view, double w, double h);
    void drawVolumeBars(QPainter &painter, double w, double h, double volH) const;
    static void drawCrosshairAxisLabels(QPainter &painter, const DepthMapView &view, const QRectF &plot, double volH);

    const QList<HeatmapColumn> &_columns;
    double _currentPrice;
    DepthMapView _view;
    const QList<ForwardLevel> &_forwardLevels;
    double _syntheticFade;
    const CappedList<BboPoint> &_bboHistory;
    bool _showBbo;
    const CappedList<VolumeBar> &_volumeBars;
    bool _showVolumeBars;
    bool _showLiquidityWalls;
    double _orderSizeFilter;
    // The cell pass gathered the liquidity bands' rows for this paint.
    mutable bool _bandsGathered = false;
};

} // namespace depth_map
