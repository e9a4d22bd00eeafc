#pragma once

#include "models/trading_sandbox/candle.h"
#include "models/trading_sandbox/position.h"
#include "models/trading_sandbox/timeframe.h"
#include "widgets/trading_sandbox/candlestick_painter.h"
#include "widgets/trading_sandbox/chart_interaction_state.h"
#include "widgets/trading_sandbox/logical_viewport.h"
#include "widgets/trading_sandbox/trade_levels_overlay.h"

#include <QImage>
#include <QList>
#include <QPointF>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <span>

class QToolButton;

namespace trading_sandbox {

class ChartOverlayLayer;
class ChartPriceStrip;

// The sandbox's interactive candlestick chart: a window of one symbol's candle history, panned and
// zoomed by bar index, its price axis scaled by a drag in the right strip, following the newest
// bar while auto-scroll is on. Pointer, touchpad and touch input all come down to the scale and
// price-drag steps below (public so that every input source, and the tests, share them).
class MT5CandlestickChartV2 final : public QWidget {
    Q_OBJECT

public:
    struct Inputs {
        QList<Candle> candles; // oldest first
        QString symbol;
        Timeframe timeframe = Timeframe::m1;
        QString description;
        std::function<void()> onAutoScrollChanged; // a gesture switched auto-scroll off
        std::optional<double> currentPrice;
        QList<Position> positions; // only those of `symbol` count
    };

    enum class ChartZone { priceAxisArea, candlesArea, timeAxisArea };

    explicit MT5CandlestickChartV2(Inputs inputs, QWidget *parent = nullptr);
    ~MT5CandlestickChartV2() override;

    // The owner hands in the inputs on every rebuild; they are compared with the previous ones.
    void setInputs(Inputs inputs);
    const Inputs &inputs() const { return _inputs; }

    const std::optional<LogicalViewport> &viewport() const { return _viewport; }
    const std::optional<ChartInteractionState> &chartState() const { return _chartState; }
    bool isInitialized() const { return _isInitialized; }
    std::span<const Candle> visibleCandles() const;

    // Zones by the chart box's own size.
    static ChartZone chartZone(QPointF position, QSizeF box);
    // Entry, stop-loss and take-profit of the symbol's positions.
    static QList<double> allLevels(const QList<Position> &positions, const QString &symbol);
    // Only levels within the visible bars' range widened by 5 % on each side.
    static QList<double> nearLevels(const QList<Position> &positions, const QString &symbol, double low, double high);

    // A scale gesture over the box: focal point in box coordinates, factor total since it began
    // (1 for a drag).
    void scaleStart(QPointF focal);
    void scaleUpdate(QPointF focal, double factor);
    void scaleEnd();
    // A vertical drag in the price strip, positions relative to the strip.
    void priceAxisDragStart(QPointF position);
    void priceAxisDrag(QPointF position);
    void priceAxisDragEnd();
    // The double tap: the price range follows the candles again.
    void resetYScale();
    // The go-to-newest button.
    void scrollToLastCandle();

    QWidget *priceStrip() const;
    QToolButton *goToNewestButton() const { return _goToNewest; }

    // The layers as they are painted now, for the overlay child and the tests.
    std::optional<MT5CandlestickPainterV2> candlePainter() const;
    std::optional<TradeLevelsOverlay> levelsOverlay() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    // Left and Right pan by one bar, + and - zoom by one step, End goes to the newest bar.
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;

private:
    friend class ChartOverlayLayer;

    void initializeChartState();
    void updateChartStateFromViewport();
    void updateYDomainFromVisibleCandles();
    void handlePanX(QPointF focal, double dx);
    void handleZoomX(QPointF focal, double factor, bool steady, double dx);
    void notifyAutoScrollOff();
    void stateChanged();
    QList<Position> symbolPositions() const;
    std::optional<std::pair<double, double>> visibleLowHigh() const;

    Inputs _inputs;
    std::optional<LogicalViewport> _viewport;
    std::optional<ChartInteractionState> _chartState;
    bool _isInitialized = false;
    std::optional<QPointF> _lastFocalPoint;
    std::optional<double> _scaleStartBars;
    std::optional<QPointF> _priceDragStart;
    std::optional<double> _priceDragStartRange;

    // Mouse drags begin as a scale gesture once they pass the drag distance.
    std::optional<QPointF> _pressPoint;
    bool _mouseScaling = false;
    bool _nativePinching = false;
    double _nativePinchFactor = 1;

    // The candle layer, redrawn only when its painter asks for it or the box changed.
    std::optional<MT5CandlestickPainterV2> _paintedCandles;
    QImage _candleImage;

    ChartOverlayLayer *_overlay = nullptr;
    ChartPriceStrip *_priceStrip = nullptr;
    QToolButton *_goToNewest = nullptr;
};

} // namespace trading_sandbox
