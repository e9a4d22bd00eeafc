#pragma once

#include "core/stream.h"
#include "features/depth_map/data/models/depth_map_settings.h"
#include "features/depth_map/domain/orderflow_engine.h"
#include "features/depth_map/presentation/depth_map_view.h"
#include "features/depth_map/presentation/depth_map_viewport_controller.h"

#include <QCoroTask>
#include <QPointF>
#include <QTimer>
#include <QWidget>

class QWheelEvent;

#include <functional>
#include <memory>
#include <optional>

class QLabel;

namespace depth_map {

class BinanceWsService;
class DepthMapChart;
class DepthMapFrame;
class DepthMapScreen;
class DepthMapSettingsPanel;
class DepthMapSliderRow;

// A part of the screen in one of the frame's slots (toolbar, chart, panels): a long-lived widget
// whose inputs the screen replaces at every refresh, with the frame's one view.
class DepthMapScreenPart {
public:
    virtual ~DepthMapScreenPart() = default;
    virtual void refreshFrom(const DepthMapScreen &screen, const DepthMapView &view) = 0;
};

// The order-flow workstation of the desktop shell, shown while its heat-map view is selected.
// Every visit owns one exchange client and one engine per instrument, both recording all the
// time; the start-up loads the settings, connects, loads stored and exchange history, fits the
// viewport and starts the engines. Closing it disposes the timer, the subscriptions, the engines
// and then the client, in that order.
//
// Input and settings changes refresh the screen on the next turn of the loop; the active engine's
// events and the live viewport are served by the 100 ms beat, so a busy stream never refreshes per trade.
class DepthMapScreen final : public QWidget {
    Q_OBJECT
public:
    struct Options {
        // Where both engines read stored history; the back end's reader when unset.
        OrderflowEngine::HistoryReaderFactory historyReaderFactory;
    };

    // The zone of the drag in progress, fixed at its start; none between drags.
    enum class DragZone { none, chart, priceAxis, timeAxis };

    static constexpr int tickMs = 100;
    static constexpr double priceZoomMin = 0.15;
    static constexpr double priceZoomMax = 20;
    static constexpr double candleWidthMin = 1.5;
    static constexpr double candleWidthMax = 60;
    static constexpr double candleWidthDefault = 8;
    static inline const QString btcSymbol = QStringLiteral("BTCUSDT");
    static inline const QString ethSymbol = QStringLiteral("ETHUSDT");

    explicit DepthMapScreen(QWidget *parent = nullptr);
    explicit DepthMapScreen(Options options, QWidget *parent = nullptr);
    ~DepthMapScreen() override;

    // The state the parts read.
    OrderflowEngine &_engine() const;
    OrderflowEngine &btcEngine() const { return *_btcEngine; }
    OrderflowEngine &ethEngine() const { return *_ethEngine; }
    const DepthMapTimeframe &_tf() const { return _settings.timeframe(); }
    const DepthMapSettings &settings() const { return _settings; }
    const QString &symbol() const { return _symbol; }
    bool connected() const { return _connected; }
    bool startupComplete() const { return _startupComplete; }
    const QString &loadingStatus() const { return _loadingStatus; }
    const DepthMapViewportController &viewport() const { return _viewport; }
    DepthMapViewportController &viewport() { return _viewport; } // gestures move it
    double candleWidth() const { return _candleWidth; }
    double chartWidth() const { return _chartWidth; }
    double priceZoom() const { return _priceZoom; }
    double priceOffset() const { return _priceOffset; }
    std::optional<QPointF> hoverPos() const { return _hoverPos; }
    DragZone dragZone() const { return _dragZone; }
    bool showSettings() const { return _showSettings; }
    bool showDebug() const { return _showDebug; }
    // The view of the last refresh, and how many refreshes ran.
    const DepthMapView &currentView() const { return _view; }
    int refreshCount() const { return _refreshCount; }

    DepthMapFrame *frame() const { return _frame; }
    DepthMapSliderRow *sliderRow() const { return _sliderRow; }
    DepthMapSettingsPanel *settingsPanel() const { return _settingsPanel; }
    DepthMapChart *chart() const { return _chart; }
    // Shown over the last chart while the order book resyncs after a gap.
    QLabel *resyncMark() const { return _resyncMark; }

    // Operations of the state, for the toolbar, the chart and the panels.
    void setSymbol(const QString &symbol);
    void setShowSettings(bool show);
    void setShowDebug(bool show);
    void setCandleWidth(double width);
    void setChartWidth(double width);
    void setHoverPos(std::optional<QPointF> pos);
    void _setTimeframe(int index);
    void _updateSetting(const std::function<DepthMapSettings(const DepthMapSettings &)> &updater);
    void _applySettings();
    void _syncViewport();
    void _syncViewportBounds();
    void _clampCandleWidthToData();
    qint64 _windowMsFromCandleWidth() const;
    qint64 _latestMs(const OrderflowEngine &engine) const;
    DepthMapView _computeView() const;
    QList<HeatmapColumn> _visibleColumns(const DepthMapView &view) const;
    QList<ForwardLevel> _forwardLevels() const;

    // Pointer input on the chart, `width` × `height` px, with positions local to it.
    static DragZone dragZoneAt(QPointF pos, double width, double height);
    void _onPanStart(QPointF pos, double width, double height);
    void _onPanUpdate(QPointF delta, double plotWidth);
    void _onPanEnd();
    void _onPointerSignal(const QWheelEvent &event);
    void _applyZoom();
    void _resetView();
    void _centerPrice();

    // The frame at once rather than at the next turn of the loop: tests and benchmarks.
    void refreshNow() { refresh(); }
    // Writes a save that is still waiting for its turn of the loop.
    void flushPendingSave();

    // Releases everything, in order; runs once, from the destructor at the latest.
    void dispose();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _initState();
    QCoro::Task<> _loadHistoricalData();
    QCoro::Task<> _loadSettings();
    void _setLoading(const QString &text);
    void _cleanupLegacyCache();
    void _bootstrapViewportAfterHistory();
    void _onEngineEvent(const QString &symbol);
    void _onTick();
    void setState();
    void refresh();
    void placeSettingsPanel();

    Options _options;
    // Declared first so that it outlives the engines that hold on to it.
    std::unique_ptr<BinanceWsService> _ws;
    std::unique_ptr<OrderflowEngine> _btcEngine;
    std::unique_ptr<OrderflowEngine> _ethEngine;
    StreamSubscription _connectionSub;
    QTimer _tickTimer;
    DepthMapSettings _settings;
    QString _symbol = btcSymbol;
    bool _connected = false;
    double _priceZoom = 1.0;
    double _priceOffset = 0.0;
    DepthMapViewportController _viewport;
    std::optional<QPointF> _hoverPos;
    bool _showSettings = false;
    bool _showDebug = false;
    double _candleWidth = candleWidthDefault;
    DragZone _dragZone = DragZone::none;
    double _chartWidth = 600.0;
    StreamSubscription _btcSub;
    StreamSubscription _ethSub;
    bool _startupComplete = false;
    QString _loadingStatus = QStringLiteral("Initializing...");

    bool _disposed = false;
    bool _refreshQueued = false;
    bool _enginePending = false; // an event of the active engine waits for the beat
    bool _saveQueued = false;
    int _refreshCount = 0;
    DepthMapView _view;
    DepthMapFrame *_frame = nullptr;
    DepthMapSliderRow *_sliderRow = nullptr;
    DepthMapSettingsPanel *_settingsPanel = nullptr;
    DepthMapChart *_chart = nullptr;
    QLabel *_resyncMark = nullptr;
};

} // namespace depth_map
