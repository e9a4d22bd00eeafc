#pragma once

#include "features/depth_map/data/models/agg_trade.h"
#include "features/depth_map/data/models/depth_map_settings.h"
#include "features/depth_map/domain/candle_aggregator.h"
#include "features/depth_map/domain/capped_list.h"
#include "features/depth_map/domain/heatmap_column.h"
#include "features/depth_map/presentation/depth_map_screen.h"
#include "features/depth_map/presentation/depth_map_view.h"
#include "features/depth_map/presentation/depth_map_view_compute.h"
#include "features/depth_map/presentation/heatmap_painter.h"
#include "features/depth_map/presentation/layer_painter.h"
#include "features/depth_map/presentation/price_structure_painter.h"
#include "features/depth_map/presentation/sliding_image.h"

#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRegion>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QPainter;

namespace depth_map {

class OrderflowEngine;

// The heat-map's chart in the frame's chart slot: until the active book is synced only a
// placeholder; then the background (the heat map, or a plain ground while it is off) under the
// foreground stack (price structure, footprint, trades, candles), both painted from the frame's
// one view into an image of their own, apart from the toolbar and the panels. Pointer input goes
// to the screen's gestures: hover for the crosshair, drag to pan or, on an axis, to zoom, the
// wheel to zoom, a double click to reset. The debug figures lie over the top left corner.
class DepthMapChart final : public QWidget, public DepthMapScreenPart {
public:
    static constexpr int overlayGap = 4;

    explicit DepthMapChart(DepthMapScreen &screen, QWidget *parent = nullptr);

    void refreshFrom(const DepthMapScreen &screen, const DepthMapView &view) override;

    // The layers of the last refresh over `size`: background, then foreground, then the crosshair.
    // Without a synced book, nothing.
    void paintLayers(QPainter &painter, QSizeF size) const;

    // The pointer moved and nothing else: the crosshair and its labels are drawn again over the
    // frame the chart keeps, which is not repainted.
    void moveCrosshair(std::optional<QPointF> at);
    // What a crosshair at `at` covers on a chart of `size`: its lines and both labels.
    static QRegion crosshairArea(std::optional<QPointF> at, QSize size);
    // How many times the layers under the crosshair were painted.
    int framePaintCount() const { return _framePaintCount; }
    // How many paint events the chart has had: the frames it showed. With ORVANTA_DEPTH_MAP_FPS set
    // it logs them once a second.
    qint64 paintEventCount() const { return _paintEvents; }
    // The heat map's kept cells: drawn whole at the next frame (as after a zoom), and what the last frame drew.
    void dropKeptFrame() {
        _cellLayer.invalidate();
        _kept.valid = false;
        _scene.invalidate();
        _otherCellLayer.invalidate();
        _otherKept.valid = false;
        _otherScene.invalidate();
    }
    const HeatCellLayer &cellLayer() const { return _cellLayer; }
    const KeptScene &keptScene() const { return _scene; }
    // The layers over `size` as a first frame draws them, whole and each over the whole plot in its
    // order, the kept ones left as they are: what the kept frame must show.
    void paintFreshLayers(QPainter &painter, QSizeF size) const;
    // The pixel columns the kept foreground drew at the last frame.
    int foregroundDrawnColumns() const { return _kept.lastDrawn; }

    // What the last refresh handed the layers.
    bool showsLayers() const { return _synced; }
    const QList<HeatmapColumn> &visibleColumns() const { return _visible; }
    const QList<AggTrade> &layerTrades() const { return _trades.trades(); }
    double syntheticFade() const { return _fade; }
    QLabel *placeholderText() const { return _placeholderText; }
    QWidget *placeholder() const { return _placeholder; }
    QLabel *debugOverlay() const { return _debug; }

    // The synthetic columns fade out over the first minute after the live sync.
    static double syntheticFadeOf(const OrderflowEngine &engine);
    // The trades of at least `minTradeSize`, in their stored order.
    static QList<AggTrade> tradesAtLeast(const CappedList<AggTrade> &trades, double minTradeSize);
    // The debug overlay's eleven lines.
    static QString debugText(const DepthMapScreen &screen, const DepthMapView &view, qsizetype visibleCount);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    // The foreground layers that move with time (price trail and VWAP line, zones, footprint, trades,
    // candles) kept from frame to frame over a transparent ground at the plot's pixels, as the heat
    // map's cells are: scrolled by whole pixels, with the new pixel columns, the live edge and the ends
    // the lists dropped drawn again; anything else that changes them draws them whole.
    struct KeptForeground {
        struct Key {
            QSize plot;
            double priceMin = 0, priceMax = 0, dotScale = 0, minTradeSize = 0, maxTradeVolume = 0;
            qint64 windowMs = 0, intervalMs = 0;
            bool candles = false, trades = false, footprint = false;
            std::size_t footprintCount = 0;
            qint64 footprintFirst = 0;
            std::vector<PriceStructurePainter::Zone> zones;
            std::vector<int> breakouts;
            bool operator==(const Key &) const = default;
        };
        SlidingImage image;
        bool valid = false;
        Key key;
        qint64 pixel = 0;
        qint64 newestTrade = 0, newestTrail = 0, newestVwap = 0;
        qint64 oldestTrade = 0, oldestTrail = 0, oldestVwap = 0, oldestCandle = 0;
        int lastDrawn = 0;
        // What the last frame drew: whole, or these [left, right) pixel columns.
        bool whole = false;
        std::vector<std::pair<int, int>> strips;
    };
    void updateForeground(const DepthMapView &view, QSizeF size) const;
    LayerPainter foregroundLayers(PriceStructurePainter::Parts parts, const DepthMapView &view) const;
    void drawForegroundStrip(const DepthMapView &view, QSizeF size, int left, int right) const;
    double plotWidth() const;
    // Everything but the crosshair; `inFull` lays every layer over the whole plot in its order rather
    // than the kept scene with the overlays composed over it.
    void paintFrameLayers(QPainter &painter, QSizeF size, bool inFull = false) const;
    void paintLayers(QPainter &painter, QSizeF size, bool inFull) const;

    DepthMapScreen &_screen;
    // The inputs of the last refresh, valid until the next one.
    bool _synced = false;
    const OrderflowEngine *_engine = nullptr;
    DepthMapSettings _settings;
    DepthMapView _view;
    QList<HeatmapColumn> _visible;
    QList<ForwardLevel> _forward;
    view_compute::FollowedTrades _trades;
    std::shared_ptr<const CandleAggregator::CandleList> _candles;
    double _fade = 0;

    // The layers' picture without the crosshair, repainted after a refresh or a new size only.
    QImage _image;
    bool _frameValid = false;
    mutable HeatCellLayer _cellLayer;
    mutable KeptForeground _kept;
    mutable KeptScene _scene;
    // The kept layers of the size painted before the last, so that a picture of another size (the
    // screen rendered to an image) does not draw the chart's own frame whole again afterwards.
    mutable QSizeF _keptSize;
    mutable HeatCellLayer _otherCellLayer;
    mutable KeptForeground _otherKept;
    mutable KeptScene _otherScene;
    mutable QSizeF _otherSize;
    int _framePaintCount = 0;
    qint64 _paintEvents = 0;
    qint64 _paintEventsLogged = 0;
    QElapsedTimer _paintClock;
    std::optional<QPointF> _dragLast;
    QWidget *_placeholder = nullptr;
    QLabel *_placeholderText = nullptr;
    QLabel *_debug = nullptr;
};

} // namespace depth_map
