#include "features/depth_map/presentation/depth_map_screen.h"

#include "core/clock.h"
#include "core/detached.h"
#include "core/log.h"
#include "features/depth_map/data/binance_ws_service.h"
#include "features/depth_map/presentation/ai_panel.h"
#include "features/depth_map/presentation/cvd_gauge.h"
#include "features/depth_map/presentation/cvd_panel.h"
#include "features/depth_map/presentation/depth_map_chart.h"
#include "features/depth_map/presentation/depth_map_frame.h"
#include "features/depth_map/presentation/depth_map_settings_panel.h"
#include "features/depth_map/presentation/depth_map_toolbar.h"
#include "features/depth_map/presentation/depth_map_view_compute.h"
#include "features/depth_map/presentation/dom_panel.h"
#include "features/depth_map/presentation/heatmap_painter.h"
#include "features/depth_map/presentation/trades_layer_painter.h"
#include "features/depth_map/presentation/trading_panel.h"
#include "features/depth_map/presentation/volume_profile_panel.h"
#include "l10n/s.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace depth_map {

namespace {

// The heat-map's texts are English in both app languages.
const QString loadingDepth = QStringLiteral("Loading depth data...");
const QString loadingTrades = QStringLiteral("Loading trade history...");
const QString waitingForData = QStringLiteral("Waiting for market data...");

constexpr double chartWidthMin = 120;
constexpr double chartWidthMax = 10000;
constexpr int resyncMarkGap = 8; // from the chart's top edge

DepthMapFrameLayout frameLayoutOf(const DepthMapSettings &s) {
    DepthMapFrameLayout l;
    l.showTradingPanel = s.showTradingPanel;
    l.showDom = s.showDom;
    l.domWidth = s.domWidth;
    l.showAiPanel = s.showAiPanel;
    l.aiWidth = s.aiWidth;
    l.showVolumeProfile = s.showVolumeProfile;
    l.vpWidth = s.vpWidth;
    l.showCvd = s.showCvd;
    l.cvdHeight = s.cvdHeight;
    l.showCvdGauge = s.showCvdGauge;
    return l;
}

constexpr DepthMapSlot partSlots[] = {
    DepthMapSlot::Toolbar,  DepthMapSlot::TradingPanel, DepthMapSlot::Chart, DepthMapSlot::VolumeProfile,
    DepthMapSlot::CvdPanel, DepthMapSlot::CvdGauge,     DepthMapSlot::Dom,   DepthMapSlot::InsightPanel,
};

} // namespace

DepthMapScreen::DepthMapScreen(QWidget *parent) : DepthMapScreen(Options{}, parent) {}

DepthMapScreen::DepthMapScreen(Options options, QWidget *parent) : QWidget(parent), _options(std::move(options)) {
    setObjectName(QStringLiteral("DepthMapScreen"));
    auto *fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->setSpacing(0);
    _frame = new DepthMapFrame(this);
    fill->addWidget(_frame);

    QPointer<DepthMapScreen> self(this);
    const auto onChange = [self](const DepthMapSettings::Changes &changes) {
        if (self)
            self->_updateSetting([changes](const DepthMapSettings &s) { return s.copyWith(changes); });
    };
    _sliderRow = new DepthMapSliderRow(onChange);
    _frame->setSlotWidget(DepthMapSlot::SliderRow, _sliderRow);
    _frame->setSlotWidget(DepthMapSlot::Toolbar, new DepthMapToolbar(*this));
    _chart = new DepthMapChart(*this);
    _frame->setSlotWidget(DepthMapSlot::Chart, _chart);
    _frame->setSlotWidget(DepthMapSlot::TradingPanel, new TradingPanel);
    _frame->setSlotWidget(DepthMapSlot::VolumeProfile, new VolumeProfilePanel);
    _frame->setSlotWidget(DepthMapSlot::CvdPanel, new CvdPanel);
    _frame->setSlotWidget(DepthMapSlot::CvdGauge, new CvdGauge);
    _frame->setSlotWidget(DepthMapSlot::Dom, new DomPanel);
    _frame->setSlotWidget(DepthMapSlot::InsightPanel, new AiPanel);
    QWidget *chartBox = _frame->slotBox(DepthMapSlot::Chart);
    _settingsPanel = new DepthMapSettingsPanel(onChange, chartBox);
    _settingsPanel->hide();
    _resyncMark = new QLabel(chartBox);
    _resyncMark->setObjectName(QStringLiteral("depth_map_resync_mark"));
    _resyncMark->setTextFormat(Qt::PlainText);
    _resyncMark->setStyleSheet(QStringLiteral("color: #FFBB99; background: rgba(0, 0, 0, 170); font-size: 11px;"
                                              " border: 1px solid rgba(255, 187, 0, 90); border-radius: 4px;"
                                              " padding: 2px 8px;"));
    _resyncMark->hide();
    chartBox->installEventFilter(this);
    // The toolbar's toggles show which panels the new width leaves open.
    connect(_frame, &DepthMapFrame::panelWidthsChanged, this, [this] { setState(); });

    _initState();
    refresh();
}

DepthMapScreen::~DepthMapScreen() {
    dispose();
    // The parts hold shares of the engines' lists, so they go first; then the engines, whose history
    // at the caps is well over a hundred MB, and that memory is handed back to the system rather than
    // kept by the allocator for the rest of the session.
    qDeleteAll(findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
    _frame = nullptr;
    _sliderRow = nullptr;
    _settingsPanel = nullptr;
    _chart = nullptr;
    _btcEngine.reset();
    _ethEngine.reset();
    _ws.reset();
    // The heat map's frame buffers are sized by the history drawn: several MB at the caps.
    HeatmapPainter::releaseBuffers();
    TradesLayerPainter::releaseBuffers();
#ifdef __GLIBC__
    // At the next turn of the loop, once whatever still shared the history has gone with the widget.
    if (QCoreApplication::instance())
        QTimer::singleShot(0, QCoreApplication::instance(), [] { malloc_trim(0); });
    else
        malloc_trim(0);
#endif
}

void DepthMapScreen::_initState() {
    _ws = std::make_unique<BinanceWsService>();
    _btcEngine = std::make_unique<OrderflowEngine>(btcSymbol, *_ws);
    _ethEngine = std::make_unique<OrderflowEngine>(ethSymbol, *_ws);
    if (_options.historyReaderFactory) {
        _btcEngine->setHistoryReaderFactory(_options.historyReaderFactory);
        _ethEngine->setHistoryReaderFactory(_options.historyReaderFactory);
    }
    // The listeners reach into this screen; dispose cancels them before anything else goes.
    _connectionSub = _ws->connectionStream().listen([this](const bool &connected) {
        _connected = connected;
        setState();
    });
    _btcSub = _btcEngine->stateStream().listen([this](const auto &) { _onEngineEvent(btcSymbol); });
    _ethSub = _ethEngine->stateStream().listen([this](const auto &) { _onEngineEvent(ethSymbol); });
    _tickTimer.setInterval(tickMs);
    connect(&_tickTimer, &QTimer::timeout, this, &DepthMapScreen::_onTick);
    _tickTimer.start();
    // From the next turn, so that the first frame shows "Initializing..." before the settings load.
    QPointer<DepthMapScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && !self->_disposed)
            runDetached(self->_loadHistoricalData());
    });
}

void DepthMapScreen::dispose() {
    if (_disposed)
        return;
    _disposed = true;
    flushPendingSave();
    _tickTimer.stop();
    _connectionSub.cancel();
    _btcSub.cancel();
    _ethSub.cancel();
    _btcEngine->dispose();
    _ethEngine->dispose();
    _ws->dispose();
}

OrderflowEngine &DepthMapScreen::_engine() const {
    return _symbol == btcSymbol ? *_btcEngine : *_ethEngine;
}

// ---- Start-up ---------------------------------------------------------------------------------

QCoro::Task<> DepthMapScreen::_loadHistoricalData() {
    const QPointer<DepthMapScreen> self(this);
    co_await _loadSettings();
    if (!self || _disposed)
        co_return;
    _ws->connect();
    _cleanupLegacyCache();
    Log::print(QStringLiteral("[DEPTHMAP-UI] WS connect started, fetching data..."));
    _setLoading(loadingDepth);

    // Both instruments load whichever is shown; the engines guard their own lifetime.
    {
        QCoro::Task<> btc = _btcEngine->loadFromSupabase();
        QCoro::Task<> eth = _ethEngine->loadFromSupabase();
        co_await btc;
        co_await eth;
    }
    if (!self || _disposed)
        co_return;
    Log::print(QStringLiteral("[DEPTHMAP-UI] Supabase history done: BTC=%1 cols, ETH=%2 cols")
                   .arg(_btcEngine->columns().size())
                   .arg(_ethEngine->columns().size()));
    setState();
    _setLoading(loadingTrades);

    {
        QCoro::Task<> btc = _btcEngine->loadHistory();
        QCoro::Task<> eth = _ethEngine->loadHistory();
        co_await btc;
        co_await eth;
    }
    if (!self || _disposed)
        co_return;
    Log::print(QStringLiteral("[DEPTHMAP-UI] Trade history done: BTC=%1 candles, ETH=%2 candles")
                   .arg(_btcEngine->candles()->size())
                   .arg(_ethEngine->candles()->size()));
    _bootstrapViewportAfterHistory();
    setState();

    Log::print(QStringLiteral("[DEPTHMAP-UI] Starting live engines..."));
    _btcEngine->start();
    _ethEngine->start();
    if (_btcEngine->columns().empty() && _ethEngine->columns().empty() && _btcEngine->candles()->empty() &&
        _ethEngine->candles()->empty())
        _setLoading(waitingForData);
    _startupComplete = true;
    setState();
    Log::print(QStringLiteral("[DEPTHMAP-UI] Startup complete"));
}

QCoro::Task<> DepthMapScreen::_loadSettings() {
    const QPointer<DepthMapScreen> self(this);
    DepthMapSettings loaded = co_await DepthMapSettings::load();
    if (!self || _disposed)
        co_return;
    _settings = loaded;
    setState();
    _applySettings();
}

void DepthMapScreen::_setLoading(const QString &text) {
    if (_disposed)
        return;
    _loadingStatus = text;
    setState();
}

void DepthMapScreen::_cleanupLegacyCache() {
    // Older builds on another platform kept caches in the user's documents folder. This build never
    // wrote files there, and deleting by name in a folder the user owns could remove the user's own
    // files, so the step keeps its place in the start-up and touches nothing.
    Log::print(QStringLiteral("[DEPTHMAP-UI] Legacy cache cleanup: nothing to remove"));
}

void DepthMapScreen::_bootstrapViewportAfterHistory() {
    _viewport.initViewport(*_engine().candles());
    _syncViewport();
}

// ---- Viewport upkeep --------------------------------------------------------------------------

void DepthMapScreen::_syncViewport() {
    const auto candles = _engine().candles();
    if (candles->empty())
        return;
    _viewport.oldestMs = candles->front().time;
    _clampCandleWidthToData();
    _viewport.windowSizeMs = _windowMsFromCandleWidth();
    _viewport.goLive(_latestMs(_engine()));
}

void DepthMapScreen::_syncViewportBounds() {
    const auto candles = _engine().candles();
    if (!candles->empty())
        _viewport.oldestMs = candles->front().time;
}

void DepthMapScreen::_clampCandleWidthToData() {
    _candleWidth = view_compute::candleWidthClampedToData(_candleWidth, _chartWidth, _tf().ms, *_engine().candles(),
                                                          Clock::nowMs());
}

qint64 DepthMapScreen::_windowMsFromCandleWidth() const {
    return view_compute::windowMsFromCandleWidth(_chartWidth, _candleWidth, _tf().ms);
}

qint64 DepthMapScreen::_latestMs(const OrderflowEngine &engine) const {
    return view_compute::latestMs(engine, Clock::nowMs());
}

DepthMapView DepthMapScreen::_computeView() const {
    return view_compute::computeView(
        {_engine(), _viewport, _settings, _priceZoom, _priceOffset, _hoverPos, Clock::nowMs()});
}

QList<HeatmapColumn> DepthMapScreen::_visibleColumns(const DepthMapView &view) const {
    return view_compute::visibleColumns(_engine().columns(), view);
}

QList<ForwardLevel> DepthMapScreen::_forwardLevels() const {
    return view_compute::forwardLevels(_engine().orderbook());
}

void DepthMapScreen::_onEngineEvent(const QString &symbol) {
    // The hidden engine keeps recording but causes nothing here.
    if (_disposed || symbol != _symbol)
        return;
    _enginePending = true;
}

void DepthMapScreen::_onTick() {
    if (_disposed)
        return;
    const bool live = _viewport.initialized && _viewport.mode == DepthMapViewportMode::followLive;
    if (!live && !_enginePending)
        return;
    if (_enginePending) {
        _enginePending = false;
        _syncViewportBounds();
    }
    if (live)
        _viewport.updateViewportOnNewTick(_latestMs(_engine()));
    refresh();
}

// ---- Settings ---------------------------------------------------------------------------------

void DepthMapScreen::_updateSetting(const std::function<DepthMapSettings(const DepthMapSettings &)> &updater) {
    if (_disposed)
        return;
    _settings = updater(_settings);
    _applySettings();
    setState();
    // Movements of one turn of the loop share one write, of the last of them.
    if (_saveQueued)
        return;
    _saveQueued = true;
    QPointer<DepthMapScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->flushPendingSave();
    });
}

void DepthMapScreen::flushPendingSave() {
    if (!_saveQueued)
        return;
    _saveQueued = false;
    runDetached(_settings.save());
}

void DepthMapScreen::_applySettings() {
    const std::chrono::milliseconds interval(_tf().ms);
    _btcEngine->setCandleInterval(interval);
    _ethEngine->setCandleInterval(interval);
    _syncViewport();
}

// ---- Input from the parts ---------------------------------------------------------------------

void DepthMapScreen::setSymbol(const QString &symbol) {
    if (symbol != btcSymbol && symbol != ethSymbol) {
        Log::print(QStringLiteral("⚠️ [DEPTHMAP-UI] Unknown instrument ignored: %1").arg(symbol));
        return;
    }
    if (symbol == _symbol)
        return;
    _symbol = symbol;
    _enginePending = false;
    setState();
}

void DepthMapScreen::setShowSettings(bool show) {
    _showSettings = show;
    setState();
}

void DepthMapScreen::setShowDebug(bool show) {
    _showDebug = show;
    setState();
}

void DepthMapScreen::setCandleWidth(double width) {
    _candleWidth = width;
    setState();
}

void DepthMapScreen::setChartWidth(double width) {
    _chartWidth = std::isfinite(width) ? std::clamp(width, chartWidthMin, chartWidthMax) : _chartWidth;
}

void DepthMapScreen::setHoverPos(std::optional<QPointF> pos) {
    _hoverPos = pos;
    if (_disposed)
        return;
    // Only the crosshair moves: the chart draws it over the frame it keeps, and nothing else of the
    // screen is refreshed. The view shows it while the price is known, as the view computation does.
    _view.crosshair = _engine().currentPrice() != 0 ? pos : std::nullopt;
    _chart->moveCrosshair(_view.crosshair);
}

void DepthMapScreen::_setTimeframe(int index) {
    DepthMapSettings::Changes changes;
    changes.timeframeIndex = index;
    // The selected one too: the save, the interval and the return to live still happen.
    _updateSetting([changes](const DepthMapSettings &s) { return s.copyWith(changes); });
}

// ---- Gestures ---------------------------------------------------------------------------------

DepthMapScreen::DragZone DepthMapScreen::dragZoneAt(QPointF pos, double width, double height) {
    // Strict on both sides: the exact strip edges and the corner where the strips meet pan.
    const double axisLeft = width - chartPriceAxisWidth;
    const double axisTop = height - chartTimeAxisHeight;
    if (pos.x() > axisLeft && pos.y() < axisTop)
        return DragZone::priceAxis;
    if (pos.y() > axisTop && pos.x() < axisLeft)
        return DragZone::timeAxis;
    return DragZone::chart;
}

void DepthMapScreen::_onPanStart(QPointF pos, double width, double height) {
    if (_disposed)
        return;
    _dragZone = dragZoneAt(pos, width, height);
}

void DepthMapScreen::_onPanUpdate(QPointF delta, double plotWidth) {
    if (_disposed)
        return;
    switch (_dragZone) {
    case DragZone::priceAxis: {
        // Up, or any move that is not down, zooms in.
        const double factor = delta.y() > 0 ? 0.97 : 1.03;
        _priceZoom = std::clamp(_priceZoom * factor, priceZoomMin, priceZoomMax);
        break;
    }
    case DragZone::timeAxis: {
        if (!_viewport.initialized)
            break;
        const double factor = delta.x() > 0 ? 1.03 : 0.97;
        _candleWidth = std::clamp(_candleWidth * factor, candleWidthMin, candleWidthMax);
        _applyZoom();
        break;
    }
    case DragZone::none:
    case DragZone::chart: {
        const double p = _engine().currentPrice();
        // Dragging down raises the range, so the content follows the pointer.
        if (p > 0 && std::isfinite(p) && std::isfinite(delta.y()))
            _priceOffset += delta.y() / 300 * (p * 0.004 / _priceZoom) * 2;
        const double width =
            std::isfinite(plotWidth) ? std::clamp(plotWidth, chartWidthMin, chartWidthMax) : _chartWidth;
        _viewport.onHorizontalDragPixels(delta.x(), width,
                                         DepthMapViewportController::clampForwardRatio(_settings.forwardSpaceRatio));
        break;
    }
    }
    setState();
}

void DepthMapScreen::_onPanEnd() {
    _dragZone = DragZone::none;
}

void DepthMapScreen::_onPointerSignal(const QWheelEvent &event) {
    if (_disposed)
        return;
    // Positive when scrolling down, the opposite of Qt's angle; a touchpad may give pixels only.
    const QPoint angle = event.angleDelta();
    double dy = angle.y() != 0 ? -angle.y() : -event.pixelDelta().y();
    // The keyboard's state now, not the event's: some window systems turn Alt+wheel into a
    // horizontal scroll, whose vertical part is then 0.
    if (QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier) {
        if (angle.y() == 0 && angle.x() != 0)
            dy = -angle.x();
        const double factor = dy > 0 ? 1.06 : 0.94;
        _priceZoom = std::clamp(_priceZoom * factor, priceZoomMin, priceZoomMax);
    } else if (_viewport.initialized) {
        // Down shows a longer time span.
        const double factor = dy > 0 ? 0.9 : 1.1;
        _candleWidth = std::clamp(_candleWidth * factor, candleWidthMin, candleWidthMax);
        _applyZoom();
    }
    setState();
}

void DepthMapScreen::_applyZoom() {
    if (!_viewport.initialized)
        return;
    _clampCandleWidthToData();
    const qint64 w = _windowMsFromCandleWidth();
    if (w == _viewport.windowSizeMs)
        return;
    // The right edge stays and the mode is kept; live, the next beat re-anchors it.
    _viewport.windowSizeMs = w;
    _viewport.startMs = _viewport.endMs - w;
    _viewport._clampToBounds();
}

void DepthMapScreen::_resetView() {
    if (_disposed)
        return;
    _priceZoom = 1;
    _priceOffset = 0;
    _candleWidth = candleWidthDefault;
    if (_viewport.initialized)
        _syncViewport();
    setState();
}

void DepthMapScreen::_centerPrice() {
    if (_disposed)
        return;
    _priceOffset = 0;
    setState();
}

// ---- Refresh ----------------------------------------------------------------------------------

void DepthMapScreen::setState() {
    if (_disposed || _refreshQueued)
        return;
    _refreshQueued = true;
    QPointer<DepthMapScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && self->_refreshQueued)
            self->refresh();
    });
}

void DepthMapScreen::refresh() {
    _refreshQueued = false;
    if (_disposed)
        return;
    ++_refreshCount;
    _view = _computeView();
    const OrderflowEngine &engine = _engine();
    _frame->refresh(frameLayoutOf(_settings),
                    DepthMapFrameStatus::of(engine, _connected, _startupComplete, _loadingStatus));
    _sliderRow->setSettings(_settings);
    _settingsPanel->setSettings(_settings);
    // Over the chart only: the placeholder of an unsynced book has no overlays.
    const bool panelShown = _showSettings && engine.isSynced();
    _settingsPanel->setVisible(panelShown);
    if (panelShown) {
        placeSettingsPanel();
        _settingsPanel->raise();
    }
    for (DepthMapSlot slot : partSlots)
        if (auto *part = dynamic_cast<DepthMapScreenPart *>(_frame->slotWidget(slot)))
            part->refreshFrom(*this, _view);
    _resyncMark->setVisible(engine.isResyncing());
    if (engine.isResyncing()) {
        _resyncMark->setText(S::of(this).depthMapResyncing());
        _resyncMark->adjustSize();
        const QWidget *chartBox = _frame->slotBox(DepthMapSlot::Chart);
        _resyncMark->move((chartBox->width() - _resyncMark->width()) / 2, resyncMarkGap);
        _resyncMark->raise();
    }
}

void DepthMapScreen::placeSettingsPanel() {
    const QWidget *chartBox = _frame->slotBox(DepthMapSlot::Chart);
    _settingsPanel->adjustSize();
    _settingsPanel->move(chartBox->width() - DepthMapSettingsPanel::panelWidth - DepthMapSettingsPanel::edgeGap,
                         DepthMapSettingsPanel::edgeGap);
}

bool DepthMapScreen::eventFilter(QObject *watched, QEvent *event) {
    // The chart sets the plot width at its own layout; the panel keeps to the chart's corner.
    if (watched == _frame->slotBox(DepthMapSlot::Chart) && event->type() == QEvent::Resize && _showSettings)
        placeSettingsPanel();
    return QWidget::eventFilter(watched, event);
}

} // namespace depth_map
