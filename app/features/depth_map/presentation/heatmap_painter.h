#pragma once

#include "features/depth_map/domain/bbo_point.h"
#include "features/depth_map/domain/capped_list.h"
#include "features/depth_map/domain/heatmap_column.h"
#include "features/depth_map/domain/volume_bar.h"
#include "features/depth_map/presentation/depth_map_view.h"
#include "features/depth_map/presentation/sliding_image.h"

#include <QColor>
#include <QList>
#include <QRectF>
#include <QRegion>
#include <QSizeF>

#include <QImage>

#include <cstddef>
#include <deque>
#include <limits>
#include <vector>

class QPainter;

namespace depth_map {

class HeatmapPainter;

// [left, right) pixel-column runs in order, merged where they touch or overlap.
std::vector<std::pair<int, int>> mergedRuns(std::vector<std::pair<int, int>> runs);

// The chart's ground while the heat map is switched off.
class EmptyBgPainter final {
public:
    void paint(QPainter &painter, QSizeF size) const;
    // The picture depends only on the size, and a new size repaints anyway.
    static bool shouldRepaint(const EmptyBgPainter &) { return false; }
};

// The plot's cells and grid kept from frame to frame by the chart, over black, at the plot's pixels. A
// frame whose view differs from the last one only by a whole-pixel shift in time scrolls the kept image
// and draws only the pixel columns that are new, and the drawn columns that changed (the newest ones,
// whose width and smoothing follow the next column); any other change (zoom, price range, the cells'
// scale, intensity, fade, filter, size) draws it whole. The drawn columns are anchored to time: one in
// each run of the clock of `columnStride` columns' length, so the same columns are drawn at every beat.
// The liquidity bands' sums follow the drawn columns as they come and go.
class HeatCellLayer final {
public:
    // Brings the image up to `painter`'s frame; true when it was drawn whole.
    bool update(const HeatmapPainter &painter, QSize plot);
    const QImage &image() const { return _image.image(); }
    // The next update draws the whole image.
    void invalidate() { _valid = false; }
    // Pixel columns drawn by the last update (the whole width for a whole drawing).
    int lastDrawnPixelColumns() const { return _lastDrawn; }
    // Those columns as [left, right) runs, left to right.
    const std::vector<std::pair<int, int>> &lastStrips() const { return _lastStrips; }
    // The five best band rows of the kept columns, best first: row and score.
    std::vector<std::pair<int, double>> bestBands() const;
    std::size_t heldBytes() const;
    void release();

    struct Entry {
        HeatmapColumn column;
        double maxQ;
        std::vector<std::pair<int, double>> bands; // rows in the plot and their quantities
    };

private:
    struct Key {
        int w = 0, h = 0;
        double priceMin = 0, priceMax = 0, intensity = 0, fade = 0, filter = 0, maxQ = 0, rowH = 0;
        qint64 windowMs = 0, bucketMs = 0;
        bool bands = false;
        bool operator==(const Key &) const = default;
    };
    void syncEntries(const QList<HeatmapColumn> &columns, qint64 bucketMs, bool rebuild, double h,
                     const DepthMapView &view, bool bands);
    Entry entryOf(const HeatmapColumn &column, double h, const DepthMapView &view, bool bands);
    void addBands(const Entry &e, int sign);
    void drawStrip(const HeatmapPainter &painter, int left, int right);

    SlidingImage _image;
    bool _valid = false;
    Key _key;
    qint64 _pixelIndex = 0; // the left edge's pixel on the anchored grid
    std::deque<Entry> _entries;
    std::vector<double> _bandSums;
    std::vector<int> _bandCounts;
    std::vector<qint64> _bandFirst; // the sequence number that first gave the row a level
    qint64 _sequence = 0;
    int _lastDrawn = 0;
    std::vector<std::pair<int, int>> _lastStrips;
    qsizetype _frontChanged = 0; // columns that came or went at the start at the last sync
    qint64 _backFrom = 0;        // the first new column at the end at the last sync
    bool _backRemoved = false;   // and whether columns left the end
};

// The plot as the kept layers make it wherever none of the frame's overlays (the liquidity bands, the
// live book, the price line, NOW) lies over it: the cells, the best bid and ask over them and the moving
// foreground on top. Kept from frame to frame like the layers, scrolled with them and composed again
// only in the pixel columns one of them drew, or where the best bid and ask lines begin or end anew, so
// that a frame copies it and composes the overlays' few pixels in full.
class KeptScene final {
public:
    const QImage &image() const { return _image.image(); }
    void invalidate() { _valid = false; }
    // Pixel columns composed by the last frame.
    int lastDrawnPixelColumns() const { return _lastDrawn; }
    std::size_t heldBytes() const { return _image.heldBytes(); }
    void release() {
        _image.release();
        _valid = false;
    }

private:
    friend class HeatmapPainter;
    // A line's first two and last drawn points' times; `shown` while it has any.
    struct LineEnds {
        bool shown = false;
        qint64 first = 0, last = 0;
        bool operator==(const LineEnds &) const = default;
    };
    struct Key {
        QSize size;
        double priceMin = 0, priceMax = 0, h = 0;
        qint64 windowMs = 0;
        bool bbo = false;
        std::size_t bboStep = 0;
        bool operator==(const Key &) const = default;
    };
    SlidingImage _image;
    bool _valid = false;
    Key _key;
    qint64 _pixel = 0;
    LineEnds _bid, _ask;
    int _lastDrawn = 0;
};

// What the chart keeps for the heat map's frame: the cells, the scene made of them, and the moving
// foreground the chart brought up to date for this frame (over a transparent ground at the plot's
// pixels, with the columns it drew).
struct KeptLayers {
    HeatCellLayer &cells;
    KeptScene &scene;
    const QImage &foreground;
    const std::vector<std::pair<int, int>> &foregroundStrips;
    bool foregroundWhole = false;
    // Out: where the overlays were composed, over which the caller still lays the foreground.
    QRegion overlays;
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
    // The same, the cells, the grid and the bands taken from the chart's kept layer, brought up to date first.
    void paint(QPainter &painter, QSizeF size, HeatCellLayer &layer) const;
    // The same from the kept scene, without the moving foreground where the overlays lie (`kept.overlays`).
    void paint(QPainter &painter, QSizeF size, KeptLayers &kept) const;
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

    // The time runs of which one column each is drawn; 0 without a window.
    static qint64 sampleBucketMs(qint64 windowMs, double width);
    // The index of the next drawn column after `i` in a list ordered by time.
    static qsizetype nextSampled(const QList<HeatmapColumn> &columns, qsizetype i, qint64 bucketMs);
    // `view` moved by under a pixel so that its left edge falls on a whole pixel of a grid anchored at
    // time zero, for a plot `width` wide, its part below a millisecond in `gridShiftMs`: frames a whole
    // number of pixels apart then share their pixels, to the pixel.
    static DepthMapView snappedToPixels(const DepthMapView &view, double width);
    // The pixel of that grid at a snapped view's left edge.
    static qint64 gridPixel(const DepthMapView &view, double width);
    // Every how many points of the best bid and ask one is drawn, for a list of `points`.
    static std::size_t bboStep(std::size_t points);

private:
    friend class HeatCellLayer;
    friend class KeptScene;
    void paintHeatmapCells(QPainter &painter, double w, double h) const;
    // The cells of the drawn columns `sampled` (in order) inside the pixel columns [left, right); `maxQ`
    // sets the scale. With `bands`, the liquidity bands gathered from them.
    void paintSampledCells(QPainter &painter, double w, double h, const std::vector<const HeatmapColumn *> &sampled,
                           double maxQ, int left, int right, bool bands) const;
    double rowHeight(double h) const;
    // What the cells and the grid add to a time before it is mapped: the grid's start less the view's.
    double gridShiftMs(double w) const;
    void paintBody(QPainter &painter, QSizeF size, HeatCellLayer *layer, KeptLayers *kept) const;
    void updateScene(KeptLayers &kept, double w, double h) const;
    // The pixels the overlays over the scene cover, in a plot `w` by `h`.
    QRegion overlayArea(const std::vector<std::pair<int, double>> &bands, double w, double h) const;
    KeptScene::LineEnds bboEnds(bool bids) const;
    // The first index from `i` on of a point drawn of the best bid and ask, one in every `bboStep`.
    std::size_t bboSampledFrom(std::size_t i) const;
    void drawGrid(QPainter &painter, double w, double h) const;
    void drawTimeAxis(QPainter &painter, const QRectF &plot, double volH) const;
    void drawPriceAxis(QPainter &painter, QSizeF size, const QRectF &plot) const;
    void drawLiquidityHighlights(QPainter &painter, double w, double h) const;
    void drawBands(QPainter &painter, double w, const std::vector<std::pair<int, double>> &best) const;
    // The lines between the times `from` and `until` (with the points either side); all without them.
    // With `near`, only the segments that come within a few pixels of it: the same pixels there.
    void drawBboLines(QPainter &painter, double w, double h,
                      qint64 from = std::numeric_limits<qint64>::min(),
                      qint64 until = std::numeric_limits<qint64>::max(), const QRegion *near = nullptr) const;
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
