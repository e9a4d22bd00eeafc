#include "features/depth_map/presentation/depth_map_chart.h"

#include "features/depth_map/domain/orderflow_engine.h"
#include "features/depth_map/presentation/candle_overlay_painter.h"
#include "features/depth_map/presentation/depth_map_frame.h"
#include "features/depth_map/presentation/depth_map_view_compute.h"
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

constexpr double chartPlotWidthMin = 120;
constexpr double chartPlotWidthMax = 10000;

// The panels' rounding: halves away from zero.
QString fixed(double value, int decimals) {
    return fixedDecimals(value, decimals);
}

} // namespace

DepthMapChart::DepthMapChart(DepthMapScreen &screen, QWidget *parent) : QWidget(parent), _screen(screen) {
    setObjectName(QStringLiteral("depth_map_chart"));
    setMouseTracking(true);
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
    _frameValid = false;
    const OrderflowEngine &engine = screen._engine();
    _engine = &engine;
    _synced = engine.isSynced() || engine.isResyncing(); // a resync keeps the last chart
    _settings = screen.settings();
    _view = view;
    if (!_synced) {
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

double DepthMapChart::syntheticFadeOf(const OrderflowEngine &engine) {
    if (!engine.hasSynthetic())
        return 0;
    return std::clamp(1.0 - double(engine.recordingDurationSec()) / 60.0, 0.0, 1.0);
}

QList<AggTrade> DepthMapChart::tradesAtLeast(const CappedList<AggTrade> &trades, double minTradeSize) {
    QList<AggTrade> out;
    out.reserve(qsizetype(trades.size()));
    for (const AggTrade &t : trades)
        if (t.quantity >= minTradeSize)
            out.append(t);
    return out;
}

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
    if (!_synced || !_engine)
        return;
    paintFrameLayers(painter, size);
    if (_settings.showHeatmap)
        HeatmapPainter::paintCrosshair(painter, size, _view, _settings.showVolumeBars);
}

void DepthMapChart::paintFrameLayers(QPainter &painter, QSizeF size) const {
    const OrderflowEngine &e = *_engine;
    const DepthMapSettings &s = _settings;
    // Every layer of the frame on the pixel grid anchored in time, so that frames a whole number of
    // pixels apart share their kept pixels.
    const DepthMapView frameView = HeatmapPainter::snappedToPixels(_view, size.width() - chartPriceAxisWidth);
    if (s.showHeatmap) {
        DepthMapView view = frameView;
        view.crosshair.reset();
        HeatmapPainter(_visible, e.currentPrice(), view, _forward, _fade, e.bboHistory(), s.showBbo, e.volumeBars(),
                       s.showVolumeBars, s.showLiquidityWalls, s.orderSizeFilter)
            .onPixelGrid()
            .paint(painter, size, _cellLayer);
    } else {
        EmptyBgPainter().paint(painter, size);
    }
    static const CandleAggregator::CandleList noCandles;
    const CandleAggregator::CandleList &candles = _candles ? *_candles : noCandles;
    const double low = e.lowestPrice();
    std::optional<FootprintPainter> footprint;
    if (s.showFootprint)
        footprint.emplace(e.footprintCandles(), frameView);
    std::optional<TradesLayerPainter> trades;
    if (s.showTrades)
        trades.emplace(_trades.trades(), frameView, s.volumeDotSize);
    std::optional<CandleOverlayPainter> candleLayer;
    if (s.showCandles)
        candleLayer.emplace(candles, frameView, e.candleIntervalMs());
    // The lowest price is +infinity until the first trade, which the structure layer takes as 0.
    LayerPainter(PriceStructurePainter(e.priceHistory(), e.vwapHistory(), candles, e.highestPrice(),
                                       std::isfinite(low) ? low : 0, frameView, s.showCandles),
                 std::move(footprint), std::move(trades), std::move(candleLayer))
        .paint(painter, size);
}

void DepthMapChart::moveCrosshair(std::optional<QPointF> at) {
    if (at == _view.crosshair)
        return;
    // Where the crosshair was and where it is; the kept frame fills the rest.
    const QRegion area = crosshairArea(_view.crosshair, size()) + crosshairArea(at, size());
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
    return QRegion(QRect(x - 40, 0, 81, size.height())) + QRegion(QRect(0, y - 12, size.width(), 25));
}

void DepthMapChart::paintEvent(QPaintEvent *) {
    QPainter p(this);
    if (!_synced) {
        p.fillRect(rect(), OrvantaTheme::heatGround);
        return;
    }
    // The painters' fast routes blend straight into a premultiplied image.
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (_image.size() != pixels || _image.devicePixelRatio() != ratio) {
        _image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        _image.setDevicePixelRatio(ratio);
        _frameValid = false;
    }
    if (!_frameValid) {
        // Either background covers the whole image.
        QPainter layers(&_image);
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

double DepthMapChart::plotWidth() const {
    return std::clamp(double(width()) - chartPriceAxisWidth, chartPlotWidthMin, chartPlotWidthMax);
}

void DepthMapChart::mousePressEvent(QMouseEvent *event) {
    if (!_synced || event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    _dragLast = event->position();
    _screen._onPanStart(event->position(), width(), height());
    event->accept();
}

void DepthMapChart::mouseMoveEvent(QMouseEvent *event) {
    event->accept();
    if (!_synced)
        return;
    if (_dragLast && (event->buttons() & Qt::LeftButton)) {
        const QPointF delta = event->position() - *_dragLast;
        _dragLast = event->position();
        _screen._onPanUpdate(delta, plotWidth());
        return;
    }
    if (event->buttons() == Qt::NoButton && _settings.crosshairEnabled)
        _screen.setHoverPos(event->position());
}

void DepthMapChart::mouseReleaseEvent(QMouseEvent *event) {
    event->accept();
    if (event->button() != Qt::LeftButton || !_dragLast)
        return;
    _dragLast.reset();
    _screen._onPanEnd();
}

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
    if (_screen.hoverPos())
        _screen.setHoverPos(std::nullopt);
}

} // namespace depth_map
