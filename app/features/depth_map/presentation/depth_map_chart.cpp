/*
 * Paints the heat map with its overlays and passes mouse input on to the screen. refreshFrom takes
 * over settings, view and engine lists and marks the frame stale; paintEvent then renders the
 * layers once into _image through paintFrameLayers and copies that image until a refresh, resize
 * or scale change. Below it, updateForeground keeps the moving layers in an image that scrolls
 * with time and redraws strips of it. The crosshair stays out of the kept images and is drawn on
 * the widget, so moving it costs no new frame.
 */
#include "features/depth_map/presentation/depth_map_chart.h"

#include "core/log.h"
#include "features/depth_map/domain/orderflow_engine.h"
#include "features/depth_map/presentation/candle_overlay_painter.h"
#include "features/depth_map/presentation/depth_map_frame.h"
#include "features/depth_map/presentation/depth_map_view_compute.h"
#include "features/depth_map/presentation/direct_blend.h"
#include "features/depth_map/presentation/footprint_painter.h"
#include "features/depth_map/presentation/heatmap_painter.h"
#include "features/depth_map/presentation/layer_painter.h"
#include "features/depth_map/presentation/price_structure_painter.h"
#include "features/depth_map/presentation/trades_layer_painter.h"
#include "ui/orvanta_theme.h"
#include "utils/fixed_decimals.h"
#include "widgets/progress_ring.h"

#include <QBoxLayout>
#include <QFont>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace depth_map {

namespace {

// Bounds for the width handed to the panning, so that a chart not yet laid out or very narrow does
// not report a width near or below zero.
constexpr double chartPlotWidthMin = 120;
constexpr double chartPlotWidthMax = 10000;

// The panels' rounding: halves away from zero.
QString fixed(double value, int decimals) {
    return fixedDecimals(value, decimals);
}

} // namespace

DepthMapChart::DepthMapChart(DepthMapScreen &screen, QWidget *parent) : QWidget(parent), _screen(screen) {
    setObjectName(QStringLiteral("depth_map_chart"));
    // Without tracking, moves arrive just while a button is held and the crosshair could not
    // follow the pointer.
    setMouseTracking(true);
    // Tells the toolkit not to clear the widget first, so paintEvent has to cover the whole area
    // in both its branches.
    setAttribute(Qt::WA_OpaquePaintEvent);

    // Until the book is synced: a small spinner and what the stream is doing.
    _placeholder = new QWidget(this);
    _placeholder->setObjectName(QStringLiteral("depth_map_chart_placeholder"));
    auto *column = new QVBoxLayout(_placeholder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addStretch(1);
    auto *ring = new ProgressRing(18, _placeholder);
    ring->setObjectName(QStringLiteral("depth_map_chart_spinner"));
    ring->setColour(QColor::fromRgba(0xFF00AAFF));
    ring->setStrokeWidth(2);
    column->addWidget(ring, 0, Qt::AlignHCenter);
    _placeholderText = new QLabel(_placeholder);
    _placeholderText->setObjectName(QStringLiteral("depth_map_chart_placeholder_text"));
    _placeholderText->setTextFormat(Qt::PlainText);
    QFont font = _placeholderText->font();
    font.setPixelSize(11);
    _placeholderText->setFont(font);
    _placeholderText->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 90);"));
    column->addWidget(_placeholderText, 0, Qt::AlignHCenter);
    column->addStretch(1);

    // The debug figures let every pointer event through to the chart.
    _debug = new QLabel(this);
    _debug->setObjectName(QStringLiteral("depth_map_debug_overlay"));
    _debug->setTextFormat(Qt::PlainText);
    _debug->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont mono(QStringLiteral("DejaVu Sans Mono"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(8);
    _debug->setFont(mono);
    _debug->setStyleSheet(QStringLiteral("color: #FFEB3B; background: rgba(0, 0, 0, 220);"
                                         " border: 1px solid rgba(255, 235, 59, 77); padding: 6px;"));
    _debug->hide();
}

void DepthMapChart::refreshFrom(const DepthMapScreen &screen, const DepthMapView &view) {
    // Done before either branch, so the next paint renders anew whatever the engine's state.
    _frameValid = false;
    const OrderflowEngine &engine = screen._engine();
    _engine = &engine;
    _synced = engine.isSynced() || engine.isResyncing(); // a resync keeps the last chart
    _settings = screen.settings();
    _view = view;
    if (!_synced) {
        // Empties the copied lists, so nothing of the former book is left when the stream comes
        // back. The placeholder is sized here as well as in resizeEvent, because no layout of the
        // chart holds it.
        _visible.clear();
        _forward.clear();
        _trades.clear();
        _candles.reset();
        _fade = 0;
        _placeholderText->setText(screen.connected()
                                      ? QStringLiteral("Syncing ") + screen.symbol() + QStringLiteral("...")
                                      : QStringLiteral("Connecting..."));
        _placeholder->setGeometry(rect());
        _placeholder->show();
        _debug->hide();
        update();
        return;
    }
    _placeholder->hide();
    // Once per frame, shared by the heat map and the debug figures.
    // Both follow the engine's lists: only what changed at their ends since the last beat is copied.
    view_compute::followVisibleColumns(_visible, engine.columns(), view);
    _forward = screen._forwardLevels();
    _trades.follow(engine.trades(), _settings.minTradeSize);
    _candles = engine.candles();
    _fade = syntheticFadeOf(engine);
    if (screen.showDebug()) {
        // Follows the update of _visible, whose size it prints. The label has no layout either, so
        // adjustSize has to fit it to the new text before it is moved and shown.
        _debug->setText(debugText(screen, view, _visible.size()));
        _debug->adjustSize();
        _debug->move(overlayGap, overlayGap);
        _debug->show();
        _debug->raise();
    } else {
        _debug->hide();
    }
    update();
}

// How strongly synthetic columns still show: 1 at the start of a recording, 0.75 after 15 seconds,
// and 0 from 60 seconds on or when the engine has none. The clamp keeps longer recordings from
// going negative.
double DepthMapChart::syntheticFadeOf(const OrderflowEngine &engine) {
    if (!engine.hasSynthetic())
        return 0;
    return std::clamp(1.0 - double(engine.recordingDurationSec()) / 60.0, 0.0, 1.0);
}

// A trade of exactly the minimum size is kept, the order stays as it was, and a NaN quantity drops
// out because its comparison is false.
QList<AggTrade> DepthMapChart::tradesAtLeast(const CappedList<AggTrade> &trades, double minTradeSize) {
    QList<AggTrade> out;
    out.reserve(qsizetype(trades.size()));
    for (const AggTrade &t : trades)
        if (t.quantity >= minTradeSize)
            out.append(t);
    return out;
}

// The count of visible columns is passed in, as the caller has already gathered them; the real
// columns are the engine's total less its synthetic ones.
QString DepthMapChart::debugText(const DepthMapScreen &screen, const DepthMapView &view, qsizetype visibleCount) {
    const OrderflowEngine &engine = screen._engine();
    const DepthMapViewportController &vp = screen.viewport();
    const qsizetype all = qsizetype(engine.columns().size());
    const qint64 windowMs = view.windowMs();
    const QString dash = QString::fromUtf8(" \u2013 ");
    const QStringList lines{
        QStringLiteral("Price: ") + fixed(view.priceMin, 2) + dash + fixed(view.priceMax, 2),
        QStringLiteral("Range: ") + fixed(view.priceMax - view.priceMin, 2),
        QStringLiteral("Window: %1ms (%2s)").arg(windowMs).arg(fixed(double(windowMs) / 1000, 1)),
        QStringLiteral("PZoom: ") + fixed(screen.priceZoom(), 2) + QStringLiteral("  (time span fixed)"),
        QStringLiteral("Viewport: mode=%1 init=%2")
            .arg(vp.mode == DepthMapViewportMode::followLive ? QStringLiteral("followLive")
                                                             : QStringLiteral("staticView"),
                 vp.initialized ? QStringLiteral("true") : QStringLiteral("false")),
        QStringLiteral("  start=%1 end=%2 w=%3").arg(vp.startMs).arg(vp.endMs).arg(vp.windowSizeMs),
        QStringLiteral("Offset: P=") + fixed(screen.priceOffset(), 2),
        QStringLiteral("VisCols: %1 / %2").arg(visibleCount).arg(all),
        QStringLiteral("Real: %1  Synth: %2").arg(all - engine.syntheticCount()).arg(engine.syntheticCount()),
        QStringLiteral("Trades: %1  Candles: %2").arg(engine.trades().size()).arg(engine.candles()->size()),
        QStringLiteral("Recording: ") + DepthMapFrame::recordingText(engine.recordingDurationSec()) +
            QStringLiteral("  ~%1 KB").arg(engine.estimatedMemoryKb()),
    };
    return lines.join(QLatin1Char('\n'));
}

void DepthMapChart::paintLayers(QPainter &painter, QSizeF size) const {
    paintLayers(painter, size, false);
}

// The frame and the crosshair in one go, for callers with a painter of their own. paintEvent keeps
// the two apart, because a crosshair inside its kept image could not be moved without rendering
// the frame again.
void DepthMapChart::paintLayers(QPainter &painter, QSizeF size, bool inFull) const {
    if (!_synced || !_engine)
        return;
    paintFrameLayers(painter, size, inFull);
    if (_settings.showHeatmap)
        HeatmapPainter::paintCrosshair(painter, size, _view, _settings.showVolumeBars);
}

// Paints as if nothing had been kept: the kept layers are swapped for empty ones, the frame is
// drawn in full, and the swaps are undone, so the next ordinary frame carries on from the state it
// left.
void DepthMapChart::paintFreshLayers(QPainter &painter, QSizeF size) const {
    HeatCellLayer cells;
    KeptForeground foreground;
    KeptScene scene;
    const QSizeF keptSize = _keptSize;
    std::swap(cells, _cellLayer);
    std::swap(foreground, _kept);
    std::swap(scene, _scene);
    // Set beforehand, so that paintFrameLayers sees no change of size and does not bring in the
    // layers kept for the other size.
    _keptSize = size;
    paintLayers(painter, size, true);
    std::swap(cells, _cellLayer);
    std::swap(foreground, _kept);
    std::swap(scene, _scene);
    _keptSize = keptSize;
}

void DepthMapChart::paintFrameLayers(QPainter &painter, QSizeF size, bool inFull) const {
    const OrderflowEngine &e = *_engine;
    const DepthMapSettings &s = _settings;
    // Every layer of the frame on the pixel grid anchored in time, so that frames a whole number of
    // pixels apart share their kept pixels.
    const DepthMapView frameView = HeatmapPainter::snappedToPixels(_view, size.width() - chartPriceAxisWidth);
    // Two sets of layers are kept, for the current size and the one before. Going from size A to B
    // and back to A swaps A's set in again with its pixels intact. If the set swapped in belongs
    // to a third size, it is invalidated and taken over for the new one.
    if (size != _keptSize) {
        std::swap(_cellLayer, _otherCellLayer);
        std::swap(_kept, _otherKept);
        std::swap(_scene, _otherScene);
        std::swap(_keptSize, _otherSize);
        if (size != _keptSize) {
            _cellLayer.invalidate();
            _kept.valid = false;
            _scene.invalidate();
            _keptSize = size;
        }
    }
    // Kept, where the chart paints into its own image; drawn whole elsewhere.
    QImage *target = direct_blend::imageOf(painter, false);
    // Four routes follow: plain ground, every layer in full, the kept scene, and a paint device
    // whose image cannot be reached. The plain ground goes on to the foreground steps at the end,
    // as does the last route.
    if (!s.showHeatmap) {
        EmptyBgPainter().paint(painter, size);
    } else if (target && inFull) {
        // Every layer over the whole plot in its order: the picture the scene and its overlays make.
        updateForeground(frameView, size);
        // The crosshair is taken out of the copy, so it cannot end up in pixels that later frames
        // reuse.
        DepthMapView view = frameView;
        view.crosshair.reset();
        HeatmapPainter(_visible, e.currentPrice(), view, _forward, _fade, e.bboHistory(), s.showBbo, e.volumeBars(),
                       s.showVolumeBars, s.showLiquidityWalls, s.orderSizeFilter)
            .paint(painter, size, _cellLayer);
        direct_blend::blendOver(_kept.image.image(), *target, _kept.image.image().rect());
        // The fixed parts are left out of the kept image, which scrolls with time, and so they are
        // drawn over it on each frame.
        foregroundLayers(PriceStructurePainter::Parts::fixed, frameView).paint(painter, size);
        return;
    } else if (target) {
        // The moving foreground first: the scene under the overlays is made of it.
        updateForeground(frameView, size);
        DepthMapView view = frameView;
        view.crosshair.reset();
        // Hands the heat map what updateForeground has just drawn, by strips or as a whole. The
        // last member starts empty; after the paint it names the rectangles where the foreground
        // has to be blended again.
        KeptLayers kept{_cellLayer, _scene, _kept.image.image(), _kept.strips, _kept.whole, {}};
        HeatmapPainter(_visible, e.currentPrice(), view, _forward, _fade, e.bboHistory(), s.showBbo, e.volumeBars(),
                       s.showVolumeBars, s.showLiquidityWalls, s.orderSizeFilter)
            .paint(painter, size, kept);
        // The foreground over the overlays, which the scene holds nowhere else.
        for (const QRect &r : kept.overlays)
            direct_blend::blendOver(_kept.image.image(), *target, r);
        foregroundLayers(PriceStructurePainter::Parts::fixed, frameView).paint(painter, size);
        return;
    } else {
        DepthMapView view = frameView;
        view.crosshair.reset();
        HeatmapPainter(_visible, e.currentPrice(), view, _forward, _fade, e.bboHistory(), s.showBbo, e.volumeBars(),
                       s.showVolumeBars, s.showLiquidityWalls, s.orderSizeFilter)
            .paint(painter, size);
    }
    // With no image to blend into, nothing is kept: all parts of the foreground go straight
    // through the painter.
    if (!target) {
        foregroundLayers(PriceStructurePainter::Parts::all, frameView).paint(painter, size);
        return;
    }
    // The plain ground: the kept foreground over it.
    updateForeground(frameView, size);
    direct_blend::blendOver(_kept.image.image(), *target, _kept.image.image().rect());
    foregroundLayers(PriceStructurePainter::Parts::fixed, frameView).paint(painter, size);
}

// Sets up the painters above the heat map for one pass. Footprint, trades and candles are left
// empty when switched off, and also for the fixed parts, where the structure layer paints alone.
LayerPainter DepthMapChart::foregroundLayers(PriceStructurePainter::Parts parts, const DepthMapView &view) const {
    const OrderflowEngine &e = *_engine;
    const DepthMapSettings &s = _settings;
    // Static, so that a painter holding a reference to the list still has it after this method
    // returns.
    static const CandleAggregator::CandleList noCandles;
    const CandleAggregator::CandleList &candles = _candles ? *_candles : noCandles;
    const double low = e.lowestPrice();
    const bool moving = parts != PriceStructurePainter::Parts::fixed;
    std::optional<FootprintPainter> footprint;
    if (s.showFootprint && moving)
        footprint.emplace(e.footprintCandles(), view);
    std::optional<TradesLayerPainter> trades;
    if (s.showTrades && moving)
        trades.emplace(_trades.trades(), view, s.volumeDotSize);
    std::optional<CandleOverlayPainter> candleLayer;
    if (s.showCandles && moving)
        candleLayer.emplace(candles, view, e.candleIntervalMs());
    // The lowest price is +infinity until the first trade, which the structure layer takes as 0.
    PriceStructurePainter structure(e.priceHistory(), e.vwapHistory(), candles, e.highestPrice(),
                                    std::isfinite(low) ? low : 0, view, s.showCandles);
    structure.only(parts);
    return LayerPainter(std::move(structure), std::move(footprint), std::move(trades), std::move(candleLayer));
}

// Redraws the columns from `left` up to but not including `right` of the kept foreground, and
// records them for the heat map's scene. The layers are painted for the full size and clipped, so
// what crosses the strip's edge joins the pixels beside it.
void DepthMapChart::drawForegroundStrip(const DepthMapView &view, QSizeF size, int left, int right) const {
    QImage &image = _kept.image.image();
    // The callers add margins without looking at the edges: in an image 800 px wide, a strip from
    // -1 to 830 becomes 0 to 800, and one wholly outside is dropped.
    left = std::max(left, 0);
    right = std::min(right, image.width());
    if (left >= right)
        return;
    _kept.lastDrawn += right - left;
    _kept.strips.emplace_back(left, right);
    // Back to transparent first, since the layers blend: drawn over their old pixels, translucent
    // marks would grow denser with each frame, and moved ones would leave a trace.
    for (int y = 0; y < image.height(); ++y) {
        quint32 *row = direct_blend::lineOf(image.bits(), image.bytesPerLine(), y);
        std::fill(row + left, row + right, 0u);
    }
    QPainter painter(&image);
    painter.setClipRect(QRect(left, 0, right - left, image.height()));
    foregroundLayers(PriceStructurePainter::Parts::moving, view).paint(painter, size);
}

// Brings the kept foreground up to the given view. If something changed that alters old pixels,
// the image is drawn whole; otherwise it is scrolled by the pixels the window has moved, and
// strips are redrawn at both edges, around the newest items and where old ones fell away. The
// result stays in _kept, where paintFrameLayers reads it.
void DepthMapChart::updateForeground(const DepthMapView &view, QSizeF size) const {
    KeptForeground &k = _kept;
    // Cleared ahead of the early return, so that no caller takes the last frame's strips for this
    // one's.
    k.lastDrawn = 0;
    k.strips.clear();
    k.whole = false;
    const QRectF plot = chartPlotRect(size, view.volumeBandHeight);
    // Rounded up, so a plot 735.5 px wide still has its last half column.
    const QSize pixels(int(std::ceil(plot.width())), int(std::ceil(plot.height())));
    // The window's length divides further down, so an empty or reversed one has to end here.
    if (pixels.isEmpty() || view.windowMs() <= 0) {
        k.valid = false;
        k.image.release();
        return;
    }
    const OrderflowEngine &e = *_engine;
    const DepthMapSettings &s = _settings;
    static const CandleAggregator::CandleList noCandles;
    const CandleAggregator::CandleList &candles = _candles ? *_candles : noCandles;
    const QList<AggTrade> &trades = _trades.trades();
    const CappedList<PricePoint> &trail = e.priceHistory();
    const CappedList<PricePoint> &vwap = e.vwapHistory();

    // Holds what changes the look of pixels already drawn; any difference from the last frame's
    // key redraws the whole image. A new price range is in it because it moves every height, while
    // a shift in time is not, as scrolling deals with that.
    KeptForeground::Key key;
    key.plot = pixels;
    key.priceMin = view.priceMin;
    key.priceMax = view.priceMax;
    key.windowMs = view.windowMs();
    key.intervalMs = e.candleIntervalMs();
    key.candles = s.showCandles;
    key.trades = s.showTrades;
    key.footprint = s.showFootprint;
    key.dotScale = s.volumeDotSize;
    key.minTradeSize = s.minTradeSize;
    // A change in the largest bucket volume redraws all the dots, not just those inside the
    // strips.
    if (s.showTrades)
        key.maxTradeVolume = TradesLayerPainter(trades, view, s.volumeDotSize).maxBucketVolume(size);
    if (s.showFootprint && !e.footprintCandles().empty()) {
        // A footprint candle added or dropped shows up in these two and redraws the image; trades
        // added to the newest candle do not, and are left to the strip at the live edge.
        key.footprintCount = e.footprintCandles().size();
        key.footprintFirst = e.footprintCandles().front().time();
    }
    key.zones = PriceStructurePainter::findZones(candles);
    // A zone among the last candles shows where the price has left it.
    if (!trail.empty())
        for (const PriceStructurePainter::Zone &zone : key.zones)
            if (zone.last + 3 >= candles.size()) {
                // With 50 candles this covers zones whose last index is 47 or more. Just the side
                // is stored, 1 above, -1 below and 0 within or on the bounds, so the image is
                // redrawn when the price crosses a bound and not with each tick.
                const double last = trail.back().value;
                key.breakouts.push_back(last > zone.high ? 1 : last < zone.low ? -1 : 0);
            }

    const double w = pixels.width();
    // Grid positions are anchored in time, so their difference is the whole number of pixels the
    // window has moved since the last frame, positive towards later times.
    const qint64 pixel = HeatmapPainter::gridPixel(view, plot.width());
    const qint64 dx = pixel - k.pixel;
    // A shift of the full width or more leaves no old pixel in view. It also means that the shift
    // fits an int where it is narrowed below.
    const bool whole = !k.valid || k.image.size() != pixels || !(key == k.key) || std::abs(dx) >= pixels.width();
    const auto xOf = [&](qint64 t) {
        return view.timeToX(t, plot.width());
    };
    k.whole = whole;
    if (whole) {
        k.image.resize(pixels);
        k.image.image().fill(Qt::transparent);
        drawForegroundStrip(view, size, 0, pixels.width());
    } else {
        // What scrolls in lies inside the edges' strips below, which are cleared and drawn again.
        k.image.scroll(int(dx));
        // What scrolled in, and what reaches over from it: a line that ended at the edge (its cap there
        // now goes on), a dot's disc, a candle's body and its footprint cells a candle wide.
        const int lineEnd = 30 + int(std::ceil(double(key.intervalMs) / double(key.windowMs) * plot.width()));
        // Both edges, as what the window's ends cut off (a trade just outside, a line's first point in
        // the window) moves with them.
        std::vector<std::pair<int, int>> strips;
        // In 800 px with candles of one minute in a window of ten, lineEnd is 80 + 30 = 110.
        // Moving on by 3 px redraws 687 to 800 and 0 to 110; moving back by 3 px redraws 690 to
        // 800 and 0 to 113.
        if (dx != 0) {
            strips.emplace_back(pixels.width() - int(std::max<qint64>(dx, 0)) - lineEnd, pixels.width());
            strips.emplace_back(0, int(std::max<qint64>(-dx, 0)) + lineEnd);
        }
        // The live edge: the newest candle, the trades and points since the last frame (a dot takes the
        // trades of its pixel column, a line point its run), and the newest footprint candle.
        double live = w;
        // `live` is the left end of the strip and takes the smallest candidate. The newest candle
        // counts even without a new trade, as its body and wicks may have changed.
        if (!candles.empty())
            live = std::min(live, xOf(candles.back().time) - 40);
        // The older of the two newest times is used, so all that arrived between the frames lies
        // inside the strip. A list that was empty last time left 0, which puts the start far left
        // and redraws from the edge.
        if (!trades.isEmpty())
            live = std::min(live, xOf(std::min(k.newestTrade, trades.back().time)) - 30);
        if (!trail.empty())
            live = std::min(live, xOf(std::min(k.newestTrail, trail.back().time)) - 12);
        if (!vwap.empty())
            live = std::min(live, xOf(std::min(k.newestVwap, vwap.back().time)) - 12);
        if (s.showFootprint && !e.footprintCandles().empty())
            live = std::min(live, xOf(e.footprintCandles().back().time()) - 40);
        // Nothing that moves reaches further past its newest item than a candle or two and the margins
        // above, so the forward space beyond is left as it is.
        const double intervalPx = double(key.intervalMs) / double(key.windowMs) * plot.width();
        // `reach` is the right end and takes the largest candidate; -1 stands for no items at all.
        double reach = -1;
        if (!candles.empty())
            reach = std::max(reach, xOf(candles.back().time) + 2 * intervalPx + 40);
        if (!trades.isEmpty())
            reach = std::max(reach, xOf(std::max(k.newestTrade, trades.back().time)) + 30);
        if (!trail.empty())
            reach = std::max(reach, xOf(std::max(k.newestTrail, trail.back().time)) + 12);
        if (!vwap.empty())
            reach = std::max(reach, xOf(std::max(k.newestVwap, vwap.back().time)) + 12);
        if (s.showFootprint && !e.footprintCandles().empty()) {
            const auto &footprint = e.footprintCandles();
            // The gap between the last two footprint candles may be wider than the candle
            // interval, and the wider one decides. With a gap of 300 seconds and an interval of
            // 60, the strip allows for 600 seconds past the newest candle.
            const qint64 spacing = footprint.size() >= 2
                                       ? footprint.back().time() - footprint[footprint.size() - 2].time()
                                       : key.intervalMs;
            reach = std::max(reach, xOf(footprint.back().time()) +
                                        2 * double(std::max(spacing, key.intervalMs)) / double(key.windowMs) *
                                            plot.width() +
                                        40);
        }
        // When the view is panned back to before the newest items, `live` stays at the plot's
        // width and no strip is added. Both ends are bounded before the conversion, because an x
        // far outside the plot might not fit an int.
        if (live < w && reach > live)
            strips.emplace_back(int(std::floor(std::max(live, -1.0))),
                                int(std::ceil(std::min(reach, double(pixels.width())))));
        // The oldest ends the lists dropped.
        double gone = -1;
        // A changed oldest time means that items left or joined at the old end. The later of the
        // two times is taken, so the strip covers what vanished and the item that is now first: at
        // x 14 with a margin of 30, it runs from 0 to 45.
        const auto dropped = [&](qint64 before, qint64 now, double margin) {
            if (before != now)
                gone = std::max(gone, xOf(std::max(before, now)) + margin);
        };
        if (!trades.isEmpty())
            dropped(k.oldestTrade, trades.front().time, 30);
        if (!trail.empty())
            dropped(k.oldestTrail, trail.front().time, 12);
        if (!vwap.empty())
            dropped(k.oldestVwap, vwap.front().time, 12);
        if (!candles.empty())
            dropped(k.oldestCandle, candles.front().time, 40);
        if (gone >= 0)
            strips.emplace_back(0, int(std::ceil(std::min(gone, w))) + 1);
        for (const auto &[left, right] : mergedRuns(std::move(strips)))
            drawForegroundStrip(view, size, left, right);
    }
    // Stored after the drawing, because the strips above are measured against the last frame's
    // pixel and times. The whole redraw stores them too, so the next frame can scroll from it.
    k.valid = true;
    k.key = std::move(key);
    k.pixel = pixel;
    k.newestTrade = trades.isEmpty() ? 0 : trades.back().time;
    k.oldestTrade = trades.isEmpty() ? 0 : trades.front().time;
    k.newestTrail = trail.empty() ? 0 : trail.back().time;
    k.oldestTrail = trail.empty() ? 0 : trail.front().time;
    k.newestVwap = vwap.empty() ? 0 : vwap.back().time;
    k.oldestVwap = vwap.empty() ? 0 : vwap.front().time;
    k.oldestCandle = candles.empty() ? 0 : candles.front().time;
}

// Moves the crosshair without touching _frameValid, so the paint that follows copies the kept
// image and draws just the lines and labels anew.
void DepthMapChart::moveCrosshair(std::optional<QPointF> at) {
    if (at == _view.crosshair)
        return;
    // Where the crosshair was and where it is; the kept frame fills the rest.
    const QRegion area = crosshairArea(_view.crosshair, size()) + crosshairArea(at, size());
    // Assigned after the region was built, which needs the old position to erase it. It is stored
    // even when nothing is repainted, so a later paint has the right place.
    _view.crosshair = at;
    if (_synced && _settings.showHeatmap)
        update(area);
}

QRegion DepthMapChart::crosshairArea(std::optional<QPointF> at, QSize size) {
    if (!at)
        return {};
    // The time label is at most some 50 px wide and the price label some 16 px high; the lines
    // are antialiased over their neighbours.
    const int x = int(std::floor(at->x()));
    const int y = int(std::floor(at->y()));
    // A pointer at (200.7, 90.2) gives the columns 160 to 240 over the full height and the rows 78
    // to 102 over the full width.
    return QRegion(QRect(x - 40, 0, 81, size.height())) + QRegion(QRect(0, y - 12, size.width(), 25));
}

void DepthMapChart::paintEvent(QPaintEvent *) {
    ++_paintEvents;
    // The environment is read once, at the first paint, so setting the variable later has no
    // effect.
    static const bool logFrames = qEnvironmentVariableIsSet("ORVANTA_DEPTH_MAP_FPS");
    if (logFrames) {
        if (!_paintClock.isValid())
            _paintClock.start();
        // Looked at when a paint arrives, so the interval may be longer than a second, and the
        // printed count includes repaints for the crosshair.
        if (const qint64 ms = _paintClock.elapsed(); ms >= 1000) {
            Log::print(QStringLiteral("[DEPTHMAP-FPS] %1 frames in %2 ms").arg(_paintEvents - _paintEventsLogged).arg(ms));
            _paintEventsLogged = _paintEvents;
            _paintClock.restart();
        }
    }
    QPainter p(this);
    if (!_synced) {
        // Just the ground; the spinner and its text are child widgets and paint themselves on top.
        p.fillRect(rect(), OrvantaTheme::heatGround);
        return;
    }
    // The painters' fast routes blend straight into a premultiplied image.
    const qreal ratio = devicePixelRatioF();
    // The image has device pixels, 1350 by 750 for a chart of 900 by 500 at a ratio of 1.5. Its
    // ratio is set as well, so the layers go on using logical coordinates.
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (_image.size() != pixels || _image.devicePixelRatio() != ratio) {
        _image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        _image.setDevicePixelRatio(ratio);
        _frameValid = false;
    }
    if (!_frameValid) {
        // Either background covers the whole image.
        QPainter layers(&_image);
        // The painter on the image goes out of scope with this block, and so has finished before
        // the image is copied to the widget.
        paintFrameLayers(layers, QSizeF(size()));
        _frameValid = true;
        ++_framePaintCount;
    }
    // Opaque pixels: a copy, not a blend; only the area being repainted is drawn.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(QPointF(0, 0), _image);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (_settings.showHeatmap)
        HeatmapPainter::paintCrosshair(p, QSizeF(size()), _view, _settings.showVolumeBars);
}

void DepthMapChart::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // Layout time: the plot width for the zoom handlers, without a repaint of the screen.
    _screen.setChartWidth(width() - chartPriceAxisWidth);
    _placeholder->setGeometry(rect());
}

// A chart 150 px wide has 86 px left of the price axis and reports 120.
double DepthMapChart::plotWidth() const {
    return std::clamp(double(width()) - chartPriceAxisWidth, chartPlotWidthMin, chartPlotWidthMax);
}

// Starts a pan. Other buttons and presses before the sync are accepted without effect, so that
// they do not go on to the widget behind.
void DepthMapChart::mousePressEvent(QMouseEvent *event) {
    if (!_synced || event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    // Doubles as the mark that a drag is running: moves and releases do nothing for the pan while
    // it is empty.
    _dragLast = event->position();
    _screen._onPanStart(event->position(), width(), height());
    event->accept();
}

void DepthMapChart::mouseMoveEvent(QMouseEvent *event) {
    event->accept();
    if (!_synced)
        return;
    if (_dragLast && (event->buttons() & Qt::LeftButton)) {
        // The pan gets the step since the last move, not the distance from the press: x positions
        // 100, 104 and 109 send 4 and then 5.
        const QPointF delta = event->position() - *_dragLast;
        _dragLast = event->position();
        _screen._onPanUpdate(delta, plotWidth());
        return;
    }
    // With a button held the hover position stays as it was, so the crosshair does not wander
    // during a drag.
    if (event->buttons() == Qt::NoButton && _settings.crosshairEnabled)
        _screen.setHoverPos(event->position());
}

void DepthMapChart::mouseReleaseEvent(QMouseEvent *event) {
    event->accept();
    // A release whose press was not taken as a drag ends no pan. The sync is not asked for here,
    // so a drag during which it was lost is still closed.
    if (event->button() != Qt::LeftButton || !_dragLast)
        return;
    _dragLast.reset();
    _screen._onPanEnd();
}

// Replaces the toolkit's default, which treats a double click as another press. As no drag is
// started, the release that follows ends none.
void DepthMapChart::mouseDoubleClickEvent(QMouseEvent *event) {
    // Not a press: the reset does not pan first.
    event->accept();
    if (_synced && event->button() == Qt::LeftButton)
        _screen._resetView();
}

void DepthMapChart::wheelEvent(QWheelEvent *event) {
    // Taken even before the sync, so that nothing behind the chart scrolls.
    event->accept();
    if (_synced)
        _screen._onPointerSignal(*event);
}

void DepthMapChart::leaveEvent(QEvent *event) {
    QWidget::leaveEvent(event);
    // The crosshair goes when the pointer leaves; the screen is not called when there was none.
    if (_screen.hoverPos())
        _screen.setHoverPos(std::nullopt);
}

} // namespace depth_map
